// A folder of a PST database: its node with the folder's property context,
// its database, its parent folder (null for the root) and, opened on first
// use and then kept, its contents table (folder node id | 0x0E) and its
// hierarchy table (| 0x0D).
//
// The folder's node object is the one its property bag works on: every node
// operation of the folder goes through it, so nothing written through the bag
// is left behind in a stale copy.
#pragma once

#include "pst/ltp/property_bag.h"
#include "pst/ltp/table.h"
#include "pst/ndb/node_database.h"
#include "pst/ndb/node.h"

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace pst {

inline constexpr prop_tag tag_content_count = 0x36020003;
inline constexpr prop_tag tag_content_unread_count = 0x36030003;

// The node id of a folder's contents or hierarchy table.
constexpr node_id contents_table_nid(node_id folder) { return (folder & ~nid_type_mask) | nid_type_contents_table; }
constexpr node_id hierarchy_table_nid(node_id folder) { return (folder & ~nid_type_mask) | nid_type_hierarchy_table; }

class pst_folder {
public:
    // Opens the folder's property context on the node (an empty node gets an
    // empty one, written when the folder's node is next saved).
    pst_folder(std::shared_ptr<node_database> db, const node& folder_node, std::shared_ptr<pst_folder> parent);

    const std::shared_ptr<node_database>& get_db() const { return m_db; }
    node_id get_id() const { return m_node.get_id(); }
    const node& get_node() const { return m_node; }
    node& get_node() { return m_node; }
    const std::shared_ptr<pst_folder>& get_parent() const { return m_parent; }
    property_bag& get_bag() { return m_bag; }
    const property_bag& get_bag() const { return m_bag; }

    // The folder's tables, opened once; key_not_found<unsigned int> when the
    // database has no such node.
    std::shared_ptr<table> get_contents_table();
    std::shared_ptr<table> get_hierarchy_table();
    bool has_contents_table() const { return static_cast<bool>(m_contents_table); }

    // Sets PidTagContentUnreadCount (PidTagContentCount) in the folder's
    // properties and in the folder's row of its parent's hierarchy table, and
    // saves the parent's hierarchy table and the folder's node.
    void set_unread_count(std::uint32_t count);
    void set_content_count(std::uint32_t count);

private:
    void set_count(prop_tag tag, std::uint32_t count);

    std::shared_ptr<node_database> m_db;
    property_bag m_bag;
    node m_node;  // the bag's own node object, not a copy
    std::shared_ptr<pst_folder> m_parent;
    std::shared_ptr<table> m_contents_table;
    std::shared_ptr<table> m_hierarchy_table;
};

}  // namespace pst
