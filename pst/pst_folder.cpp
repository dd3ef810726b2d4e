#include "pst/pst_folder.h"

#include "pst/fixed_prop.h"

namespace pst {

namespace {

std::shared_ptr<node_database> checked(std::shared_ptr<node_database> db) {
    if (!db) {
        throw std::invalid_argument("a PST folder needs a node database");
    }
    return db;
}

std::shared_ptr<table> open_cached(std::shared_ptr<table>& cache, node_database& db, node_id nid) {
    if (!cache) {
        cache = std::make_shared<table>(open_table(db.lookup_node(nid)));
    }
    return cache;
}

}  // namespace

pst_folder::pst_folder(std::shared_ptr<node_database> db, const node& folder_node, std::shared_ptr<pst_folder> parent)
    : m_db(checked(std::move(db))),
      m_bag(folder_node),
      m_node(m_bag.get_heap()->get_node()),
      m_parent(std::move(parent)) {}

std::shared_ptr<table> pst_folder::get_contents_table() {
    return open_cached(m_contents_table, *m_db, contents_table_nid(get_id()));
}

std::shared_ptr<table> pst_folder::get_hierarchy_table() {
    return open_cached(m_hierarchy_table, *m_db, hierarchy_table_nid(get_id()));
}

void pst_folder::set_count(prop_tag tag, std::uint32_t count) {
    write_fixed_prop(m_bag, tag, count);
    if (m_parent) {
        const std::shared_ptr<table> hierarchy = m_parent->get_hierarchy_table();
        (*hierarchy)->set_cell_value((*hierarchy)->lookup_row(get_id()), tag, count);
        (*hierarchy)->save();
    }
    m_node->save();
}

void pst_folder::set_unread_count(std::uint32_t count) { set_count(tag_content_unread_count, count); }

void pst_folder::set_content_count(std::uint32_t count) { set_count(tag_content_count, count); }

}  // namespace pst
