// The library's view of one node of the PST database: its id, the block tree
// that holds its data and the block tree that holds its sub-nodes, both loaded
// on first use. A node_impl reads and writes its data, looks up and creates
// sub-nodes, and saves itself into the database; saving a sub-node also saves
// every node above it.
//
// node_impl objects are always owned by shared pointers. A `node` is a handle
// to one; copying a handle makes a new node_impl that shares the trees,
// container and database of the original, so that a write through the copy
// can put a replacement tree into the copy alone.
#pragma once

#include "pst/ndb/btree.h"
#include "pst/ndb/data_tree.h"
#include "pst/ndb/records.h"
#include "pst/ndb/subnode_tree.h"
#include "pst/ndb/types.h"

#include <boost/thread/recursive_mutex.hpp>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace pst {

class node_database;
class node;
class node_impl;

// Sub-nodes nest a few levels in a message store (a message, its
// attachments, an attached message and its own attachments, and so on): a
// chain deeper than this is taken as corrupt data rather than walked.
inline constexpr std::size_t max_subnode_depth = 256;

// Walks the sub-nodes of one node in node id order.
class subnode_iterator {
public:
    subnode_iterator& operator++();
    subnode_iterator& operator--();
    bool operator==(const subnode_iterator& other) const { return m_iter == other.m_iter; }
    bool operator!=(const subnode_iterator& other) const { return !(m_iter == other.m_iter); }
    // The sub-node entry at the iterator; out_of_range at the end.
    const subnode_entry& operator*() const;
    const subnode_entry* operator->() const { return &**this; }

    btree_iterator<node_id, subnode_entry> m_iter;
    std::shared_ptr<node_impl> m_node;     // the node whose sub-nodes are walked
    std::shared_ptr<subnode_tree> m_tree;  // the tree walked, kept alive while walking
};

class node_impl : public std::enable_shared_from_this<node_impl> {
public:
    // A top-level node as the node B-tree records it.
    node_impl(std::shared_ptr<node_database> db, node_id nid, block_id data_bid, block_id sub_bid, node_id parent_nid);
    // A sub-node held in the sub-node tree of container.
    node_impl(std::shared_ptr<node_impl> container, node_id nid, block_id data_bid, block_id sub_bid);
    // Copies every field but the lock and the self reference: the copy shares
    // the trees, container and database of other.
    node_impl(const node_impl& other);
    node_impl& operator=(const node_impl&) = delete;

    node_id get_id() const { return m_nid; }
    node_id get_parent_id() const { return m_parent_nid; }
    bool is_subnode() const { return static_cast<bool>(m_container); }
    std::shared_ptr<node_impl> get_container() const { return m_container; }
    std::shared_ptr<node_database> get_db() const { return m_database; }
    // Current block ids: the loaded tree's, else the ones the node was made with.
    block_id get_data_id() const;
    block_id get_sub_id() const;
    // Bytes of data (loads the data tree).
    std::uint64_t size();

    std::shared_ptr<data_tree> ensure_data_tree();
    std::shared_ptr<subnode_tree> ensure_subnode_tree();
    // The node's own data tree reference (loaded), to pass as the owner of a
    // write or resize of its data.
    std::shared_ptr<data_tree>& data_tree_ref();

    // Data access over a data tree: the node's whole data, or one of its pages.
    static std::uint64_t read_data(const std::shared_ptr<data_tree>& tree, std::vector<std::uint8_t>& buffer,
                                   std::uint32_t offset);
    template <typename T>
    static T read_value(const std::shared_ptr<data_tree>& tree, std::uint32_t offset);
    static std::uint64_t write_data(std::shared_ptr<data_tree> tree, const std::vector<std::uint8_t>& buffer,
                                    std::uint32_t offset, std::shared_ptr<data_tree>& owner);
    template <typename T>
    static void write_value(std::shared_ptr<data_tree> tree, const T& value, std::uint32_t offset,
                            std::shared_ptr<data_tree>& owner);

    // The same over this node's own data.
    std::uint64_t read(std::vector<std::uint8_t>& buffer, std::uint32_t offset);
    std::uint64_t write(const std::vector<std::uint8_t>& buffer, std::uint32_t offset);
    void resize(std::uint64_t new_size);

    node lookup_subnode(node_id nid);
    node create_subnode(node_id nid);
    void save_subnode(const std::shared_ptr<node_impl>& child);
    void save();
    void write_blocks();
    void share_blocks_from(node_impl& other);
    // Data size of the node and of every sub-node below it. Stored data whose
    // sub-nodes hold their own container, or nest deeper than
    // max_subnode_depth, is refused with database_corrupt.
    std::uint64_t total_size();

    subnode_iterator subnode_begin();
    subnode_iterator subnode_end();
    node subnode_at(const subnode_iterator& it);

private:
    // total_size over the sub-node block ids of the containers above (path)
    // and the totals of the sub-node trees already summed (known): a tree
    // shared by several sub-nodes is summed once.
    std::uint64_t total_size_below(std::vector<block_id>& path, std::map<block_id, std::uint64_t>& known);
    void write_data_tree(const std::shared_ptr<data_tree>& tree, std::vector<bbt_update>& list);
    void write_subnode_tree(const std::shared_ptr<subnode_tree>& tree, std::vector<bbt_update>& list);

    node_id m_nid;
    block_id m_data_bid;
    block_id m_sub_bid;
    std::shared_ptr<data_tree> m_data_tree;
    std::shared_ptr<subnode_tree> m_subnode_tree;
    node_id m_parent_nid;
    std::shared_ptr<node_impl> m_container;
    std::shared_ptr<node_database> m_database;
    boost::recursive_mutex m_lock;
};

// A handle to a node_impl. Copying the handle copies the node_impl.
class node {
public:
    explicit node(std::shared_ptr<node_impl> impl);
    node(const node& other);
    node& operator=(const node& other);
    node(node&&) noexcept = default;
    node& operator=(node&&) noexcept = default;
    ~node() = default;

    node_impl* operator->() const { return m_pimpl.get(); }
    node_impl& operator*() const { return *m_pimpl; }
    const std::shared_ptr<node_impl>& get_impl() const { return m_pimpl; }
    node_id get_id() const { return m_pimpl->get_id(); }

private:
    std::shared_ptr<node_impl> m_pimpl;
};

// Child i of a data index block, loaded (or, with create, made) on first use;
// null when it is not loaded and create is false.
std::shared_ptr<data_tree> get_data_child(const std::shared_ptr<data_tree>& index, std::uint32_t i, bool create);
// Child i of a sub-node index block, loaded on first use.
std::shared_ptr<subnode_tree> get_subnode_child(const std::shared_ptr<subnode_tree>& index, std::uint32_t i);

// A fixed-size record of size bytes at offset must lie within the tree's data.
inline void check_record_range(const data_tree& tree, std::uint32_t offset, std::size_t size) {
    if (offset >= tree.size()) {
        throw std::out_of_range("offset >= size()");
    }
    if (tree.size() < static_cast<std::uint64_t>(offset) + size) {
        throw std::out_of_range("sizeof(T) + offset >= size()");
    }
}

template <typename T>
T node_impl::read_value(const std::shared_ptr<data_tree>& tree, std::uint32_t offset) {
    static_assert(std::is_trivially_copyable_v<T>, "records are copied byte for byte");
    check_record_range(*tree, offset, sizeof(T));
    std::uint8_t bytes[sizeof(T)];
    tree->read(bytes, sizeof(T), offset);
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <typename T>
void node_impl::write_value(std::shared_ptr<data_tree> tree, const T& value, std::uint32_t offset,
                            std::shared_ptr<data_tree>& owner) {
    static_assert(std::is_trivially_copyable_v<T>, "records are copied byte for byte");
    check_record_range(*tree, offset, sizeof(T));
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    tree->write(bytes, sizeof(T), offset, owner);
}

}  // namespace pst
