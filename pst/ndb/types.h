// Identifiers and sizes shared by every layer of the PST library (the
// Unicode form of the PST format, little-endian).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "PST structures are copied byte for byte and are little-endian");

namespace pst {

// A node id: node id type in the low 5 bits, index in the upper 27 bits.
using node_id = std::uint32_t;
// A block id; 0 means no block.
using block_id = std::uint64_t;
// A heap id: allocation index (from 1) in bits 5-15, heap page in bits 16-31.
using heap_id = std::uint32_t;
// A heap-or-node id: a sub-node id when its low 5 bits are not 0, else a heap id.
using heapnode_id = std::uint32_t;

inline constexpr std::uint32_t nid_type_mask = 0x1F;

// Node id types the library uses.
inline constexpr std::uint32_t nid_type_normal_message = 0x04;
inline constexpr std::uint32_t nid_type_attachment = 0x05;
inline constexpr std::uint32_t nid_type_hierarchy_table = 0x0D;
inline constexpr std::uint32_t nid_type_contents_table = 0x0E;
inline constexpr std::uint32_t nid_type_ltp = 0x1F;

constexpr std::uint32_t get_nid_type(node_id nid) { return nid & nid_type_mask; }
constexpr std::uint32_t get_nid_index(node_id nid) { return nid >> 5; }
constexpr node_id make_nid(std::uint32_t type, std::uint32_t index) { return (index << 5) | (type & nid_type_mask); }
// True when an HNID names a sub-node rather than a heap item.
constexpr bool is_subnode_id(heapnode_id id) { return (id & nid_type_mask) != 0; }

// The payload of one data block: every page of a node's data but the last
// holds exactly this many bytes.
inline constexpr std::size_t page_size = 8176;

// One entry of a sub-node tree: a sub-node's id and its two block trees.
struct subnode_entry {
    node_id nid = 0;
    block_id data_bid = 0;
    block_id sub_bid = 0;

    bool operator==(const subnode_entry&) const = default;
};

}  // namespace pst
