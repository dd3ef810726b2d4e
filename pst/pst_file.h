// One PST database as the message converter sees it: the node database and
// the named-property map, made on first need and then kept for every later
// conversion into the same file.
#pragma once

#include "pst/ndb/node_database.h"

#include <memory>
#include <stdexcept>

namespace pst {

class name_id_map;

class pst_file {
public:
    explicit pst_file(std::shared_ptr<node_database> db) : m_db(std::move(db)) {
        if (!m_db) {
            throw std::invalid_argument("a PST file needs a node database");
        }
    }

    const std::shared_ptr<node_database>& get_db() const { return m_db; }

    // The cached named-property map; empty until set.
    const std::shared_ptr<name_id_map>& get_name_id_map() const { return m_name_id_map; }
    void set_name_id_map(std::shared_ptr<name_id_map> map) { m_name_id_map = std::move(map); }

private:
    std::shared_ptr<node_database> m_db;
    std::shared_ptr<name_id_map> m_name_id_map;
};

}  // namespace pst
