// A folder of a PST database: the folder's node, its database and its parent
// folder (null for the root). The folder methods that messages need are added
// with the message layer.
#pragma once

#include "pst/ndb/node_database.h"
#include "pst/ndb/node.h"

#include <memory>
#include <stdexcept>

namespace pst {

class pst_folder {
public:
    pst_folder(std::shared_ptr<node_database> db, node folder_node, std::shared_ptr<pst_folder> parent)
        : m_db(std::move(db)), m_node(std::move(folder_node)), m_parent(std::move(parent)) {
        if (!m_db) {
            throw std::invalid_argument("a PST folder needs a node database");
        }
    }

    const std::shared_ptr<node_database>& get_db() const { return m_db; }
    node_id get_id() const { return m_node.get_id(); }
    const node& get_node() const { return m_node; }
    node& get_node() { return m_node; }
    const std::shared_ptr<pst_folder>& get_parent() const { return m_parent; }

private:
    std::shared_ptr<node_database> m_db;
    node m_node;
    std::shared_ptr<pst_folder> m_parent;
};

} // namespace pst
