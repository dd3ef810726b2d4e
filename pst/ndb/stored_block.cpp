#include "pst/ndb/stored_block.h"

#include "pst/ndb/node_database.h"

namespace pst {

void stored_block::start_copy_of(const stored_block& original, bool internal) {
    m_db = original.m_db;
    m_bid = database()->alloc_bid(internal);
    m_stored_bid = original.m_stored_bid == 0 ? 0 : original.m_bid;
    m_location = 0;
    m_disk_size = 0;
    m_shared = false;
    m_modified = true;
}

void stored_block::mark_changed(bool internal) {
    if (m_bid == m_stored_bid) {
        m_bid = database()->alloc_bid(internal);
    }
    m_modified = true;
}

}  // namespace pst
