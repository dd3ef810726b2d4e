// Helpers for the tests of the heap clients (B-tree on heap, property
// context, table context): an in-memory database with one node, reopening
// through fresh objects, and a reader of B-trees on heap that works on the raw
// heap items (it checks the layout rules of the format, not our reader).
#pragma once

#include "pst/ltp/bth.h"
#include "pst/ndb/memory_database.h"
#include "pst/ltp/heap.h"
#include "pst/ltp/heap_root.h"
#include "pst/ndb/node.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace ltp_test {

inline std::vector<std::uint8_t> bytes_of(std::size_t size, std::uint32_t salt) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = salt * 2654435761u + 7u;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

inline std::vector<std::uint8_t> item_bytes(pst::heap_impl& heap, pst::heap_id hid) {
    std::vector<std::uint8_t> bytes(hid == 0 ? 0 : heap.item_size(hid));
    if (!bytes.empty()) {
        heap.read_item(hid, bytes, 0);
    }
    return bytes;
}

inline std::uint32_t le(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value |= static_cast<std::uint32_t>(bytes.at(at + i)) << (8 * i);
    }
    return value;
}

// One database with one top-level node, saved and looked up again on demand.
struct database_fixture {
    std::shared_ptr<pst::memory_node_database> db = pst::memory_node_database::create();
    pst::node_id nid = 0x21;

    database_fixture() { db->create_node(nid, 0); }

    pst::node fresh_node() const { return db->lookup_node(nid); }
};

// The records of a B-tree on heap, read from the raw items, with the layout
// rules checked on the way: keys strictly ascending, every index entry's key
// the lowest key of its child, all leaves at one depth, no node above the
// limits of one heap item, no empty node below the root.
struct raw_tree {
    unsigned levels = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> records;
    std::vector<std::size_t> leaf_sizes;
    std::vector<std::size_t> root_keys_count;
};

inline std::uint32_t raw_walk(pst::heap_impl& heap, pst::heap_id hid, unsigned level, std::size_t key_size,
                              std::size_t value_size, bool is_root, raw_tree& out) {
    const std::vector<std::uint8_t> item = item_bytes(heap, hid);
    if (level == 0) {
        const std::size_t rec = key_size + value_size;
        EXPECT_EQ(item.size() % rec, 0u);
        EXPECT_LE(item.size() / rec, 447u);
        if (!is_root) {
            EXPECT_FALSE(item.empty()) << "empty leaf below the root";
        }
        out.leaf_sizes.push_back(item.size() / rec);
        for (std::size_t at = 0; at + rec <= item.size(); at += rec) {
            const std::uint32_t key = le(item, at, key_size);
            if (!out.records.empty()) {
                EXPECT_LT(out.records.back().first, key) << "keys out of order";
            }
            // A property-form value is {type, value or HNID}: the 4 bytes after the type.
            const std::uint32_t value =
                value_size == 6 ? le(item, at + key_size + 2, 4) : le(item, at + key_size, value_size);
            out.records.emplace_back(key, value);
        }
        return item.empty() ? 0 : le(item, 0, key_size);
    }
    const std::size_t ent = key_size + 4;
    EXPECT_EQ(item.size() % ent, 0u);
    EXPECT_FALSE(item.empty()) << "empty index node";
    EXPECT_LE(item.size(), 3580u);
    if (is_root) {
        out.root_keys_count.push_back(item.size() / ent);
    }
    std::uint32_t first = 0;
    for (std::size_t at = 0; at + ent <= item.size(); at += ent) {
        const std::uint32_t key = le(item, at, key_size);
        const std::uint32_t child = le(item, at + key_size, 4);
        const std::uint32_t child_first = raw_walk(heap, child, level - 1, key_size, value_size, false, out);
        EXPECT_EQ(key, child_first) << "index key is not the lowest key of its child";
        if (at == 0) {
            first = key;
        }
    }
    return first;
}

inline raw_tree read_raw_tree(pst::heap_impl& heap, pst::heap_id header_hid) {
    const std::vector<std::uint8_t> header = item_bytes(heap, header_hid);
    raw_tree out;
    EXPECT_EQ(header.size(), 8u);
    EXPECT_EQ(header.at(0), 0xB5);
    out.levels = header.at(3);
    const std::uint32_t root = le(header, 4, 4);
    if (root != 0) {
        raw_walk(heap, root, out.levels, header.at(1), header.at(2), true, out);
    } else {
        EXPECT_EQ(out.levels, 0u);
    }
    return out;
}

// Every record of a tree, through its iterator.
template <typename K, typename V>
std::vector<std::pair<K, V>> iterate(const pst::btree_node<K, V>& root) {
    std::vector<std::pair<K, V>> out;
    pst::btree_iterator<K, V> it;
    pst::btree_iterator<K, V> end;
    pst::btree_begin(root, it);
    pst::btree_end(root, end);
    while (it != end) {
        out.emplace_back(it.m_leaf->get_key(static_cast<unsigned>(it.m_leaf_pos)),
                         it.m_leaf->get_value(static_cast<unsigned>(it.m_leaf_pos)));
        it.m_leaf->next(it);
    }
    return out;
}

// Allocates the header of an empty tree of the given widths.
inline pst::heap_id make_tree_header(pst::heap_impl& heap, std::uint8_t key_size, std::uint8_t value_size) {
    const pst::heap_id hid = heap.allocate_item(8);
    heap.write_item(hid, {0xB5, key_size, value_size, 0, 0, 0, 0, 0}, 0);
    return hid;
}

}  // namespace ltp_test
