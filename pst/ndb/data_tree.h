// The block tree that holds one node's data: a single data block (data_leaf)
// or an index over data blocks (data_index: one level, an XBLOCK, or two
// levels, an XXBLOCK). Every data block but the last holds exactly page_size
// bytes, so byte i of page p is byte p * page_size + i of the node's data.
//
// A tree that has been written to the database (it has a location) or that is
// shared with another node (share_blocks_from) is never changed in place: a
// write or resize puts a changed copy with a new block id into the owner's
// reference and leaves the original to whoever else holds it.
#pragma once

#include "pst/ndb/stored_block.h"
#include "pst/ndb/types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pst {

class node_database;

class data_tree : public stored_block, public std::enable_shared_from_this<data_tree> {
public:
    virtual ~data_tree() = default;

    virtual bool is_index() const = 0;

    // Copies up to count bytes from offset into dest; fewer at the end, 0 at
    // or past the end.
    virtual std::uint64_t read(std::uint8_t* dest, std::uint64_t count, std::uint32_t offset) = 0;
    // Writes count bytes at offset, within the current size (out_of_range
    // otherwise). owner is the reference that holds this tree: it receives
    // the replacement when this tree may not change in place.
    virtual std::uint64_t write(const std::uint8_t* src, std::uint64_t count, std::uint32_t offset,
                                std::shared_ptr<data_tree>& owner) = 0;
    // Grows (new bytes are zero) or shrinks the data, with the same
    // replacement rule as write; the tree may become a leaf or an index.
    virtual void resize(std::uint64_t new_size, std::shared_ptr<data_tree>& owner) = 0;

    // Number of data blocks (0 for empty data).
    std::uint32_t page_count() const { return static_cast<std::uint32_t>((m_size + page_size - 1) / page_size); }
    // Data block i as a tree of its own.
    virtual std::shared_ptr<data_tree> get_page(std::uint32_t i) = 0;
    // The most bytes a page holds.
    std::uint64_t page_capacity() const { return page_size; }

    std::uint64_t size() const { return m_size; }

    // Changes the tree keeping its form (a leaf stays a leaf, an index keeps
    // its level); used for the children of an index.
    virtual void resize_keep_level(std::uint64_t new_size, std::shared_ptr<data_tree>& owner) = 0;

    std::uint64_t m_size = 0;  // total bytes of data

protected:
    data_tree() = default;
    data_tree(const data_tree&) = default;
    data_tree& operator=(const data_tree&) = default;

    std::shared_ptr<node_database> database() const override;
    // start_copy_of, and the original's size.
    void prepare_copy(const data_tree& original, bool internal);
};

class data_leaf : public data_tree {
public:
    data_leaf() = default;

    bool is_index() const override { return false; }
    std::uint64_t read(std::uint8_t* dest, std::uint64_t count, std::uint32_t offset) override;
    std::uint64_t write(const std::uint8_t* src, std::uint64_t count, std::uint32_t offset,
                        std::shared_ptr<data_tree>& owner) override;
    void resize(std::uint64_t new_size, std::shared_ptr<data_tree>& owner) override;
    void resize_keep_level(std::uint64_t new_size, std::shared_ptr<data_tree>& owner) override;
    std::shared_ptr<data_tree> get_page(std::uint32_t i) override;

    std::vector<std::uint8_t> m_data;

private:
    // This tree when it may change in place, else a changed copy placed in owner.
    std::shared_ptr<data_leaf> writable(std::shared_ptr<data_tree>& owner);
};

class data_index : public data_tree {
public:
    data_index() = default;

    bool is_index() const override { return true; }
    std::uint64_t read(std::uint8_t* dest, std::uint64_t count, std::uint32_t offset) override;
    std::uint64_t write(const std::uint8_t* src, std::uint64_t count, std::uint32_t offset,
                        std::shared_ptr<data_tree>& owner) override;
    void resize(std::uint64_t new_size, std::shared_ptr<data_tree>& owner) override;
    void resize_keep_level(std::uint64_t new_size, std::shared_ptr<data_tree>& owner) override;
    std::shared_ptr<data_tree> get_page(std::uint32_t i) override;

    std::uint16_t m_level = 1;                   // 1: children are leaves
    std::uint64_t m_child_capacity = page_size;  // bytes per child
    std::vector<block_id> m_child_ids;
    std::vector<std::shared_ptr<data_tree>> m_child_blocks;  // null until loaded
    std::mutex m_lock;

private:
    std::shared_ptr<data_index> writable(std::shared_ptr<data_tree>& owner);
};

// Largest number of block ids in one XBLOCK or XXBLOCK.
inline constexpr std::uint64_t data_index_max_children = (page_size - 8) / 8;  // 1021
// Bytes covered by one XBLOCK, and the largest node data (lcbTotal is 32 bits).
inline constexpr std::uint64_t xblock_capacity = data_index_max_children * page_size;
inline constexpr std::uint64_t max_data_size = 0xFFFFFFFFull;

// The tree level needed for a data size: 0 leaf, 1 XBLOCK, 2 XXBLOCK.
std::uint16_t data_level_for(std::uint64_t size);
// Bytes covered by a tree of a level.
std::uint64_t data_capacity_of_level(std::uint16_t level);

}  // namespace pst
