// Update records of the node and block B-trees. The node layer only collects
// them, in the order made, and hands lists of them to the database.
#pragma once

#include "pst/ndb/types.h"

#include <cstdint>

namespace pst {

// A node B-tree entry: a top-level node's two block trees and its parent.
struct nbt_record {
    node_id nid = 0;
    block_id data_bid = 0;
    block_id sub_bid = 0;
    node_id parent_nid = 0;

    bool operator==(const nbt_record&) const = default;
};

// A block B-tree entry: where a written block lies, its size and reference count.
struct bbt_record {
    block_id bid = 0;
    std::uint64_t location = 0;
    std::uint16_t disk_size = 0;
    std::uint16_t ref_count = 0;

    bool operator==(const bbt_record&) const = default;
};

// Modes of a block B-tree update.
inline constexpr int bbt_update_enter = 0;    // enter (or refresh) a written block
inline constexpr int bbt_update_release = 1;  // release a block no longer referenced

struct nbt_update {
    nbt_record m_record;
    int m_mode = 0;
};

struct bbt_update {
    bbt_record m_record;
    int m_mode = 0;
};

}  // namespace pst
