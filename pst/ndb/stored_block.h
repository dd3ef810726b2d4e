// What every block tree of a node (its data tree and its sub-node tree)
// shares with the database: the block ids, where the block was written, and
// the copy-on-write rule that follows from them.
#pragma once

#include "pst/ndb/types.h"

#include <cstdint>
#include <memory>

namespace pst {

class node_database;

class stored_block {
public:
    virtual ~stored_block() = default;

    // True when the tree may no longer change in place.
    bool is_frozen() const { return m_location != 0 || m_shared; }

    bool m_modified = false;
    std::uint16_t m_disk_size = 0;  // bytes of the written block (0 until written)
    block_id m_bid = 0;             // current block id
    block_id m_stored_bid = 0;      // block id as loaded, or the one a change replaced
    std::uint64_t m_location = 0;   // 0 until written
    bool m_shared = false;          // shared with another node by share_blocks_from
    std::weak_ptr<node_database> m_db;

protected:
    stored_block() = default;
    stored_block(const stored_block&) = default;
    stored_block& operator=(const stored_block&) = default;

    // The database, or std::logic_error once it has been closed.
    virtual std::shared_ptr<node_database> database() const = 0;

    // The state every changed copy starts from: a new block id, no location,
    // and the block it replaces (0 when the original was never stored, as a
    // tree shared from a template).
    void start_copy_of(const stored_block& original, bool internal);
    // A change in place: a tree that was never stored gets its own block id
    // on its first change.
    void mark_changed(bool internal);
};

}  // namespace pst
