// The block tree that holds one node's sub-nodes: a B-tree keyed by node id
// whose leaves are sub-node leaf blocks (SLBLOCK) and whose single index level
// is a sub-node index block (SIBLOCK). As in the PST format a sub-node tree
// has at most these two levels.
//
// Like a data tree, a sub-node tree that has been written or shared is never
// changed in place: insert and modify hand back a changed copy with a new
// block id, and the caller keeps that copy as its tree.
#pragma once

#include "pst/ndb/btree.h"
#include "pst/ndb/stored_block.h"
#include "pst/ndb/types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace pst {

class node_database;

class subnode_tree : public virtual btree_node<node_id, subnode_entry>,
                     public stored_block,
                     public std::enable_shared_from_this<subnode_tree> {
public:
    // Number of children of an index block (0 for a leaf).
    virtual unsigned int child_count() const = 0;

    void remove(const node_id& key) override;

    std::uint16_t m_level = 0;  // 0 for a leaf

protected:
    subnode_tree() = default;

    std::shared_ptr<node_database> database() const override;
    // start_copy_of, and the original's level.
    void prepare_copy(const subnode_tree& original);
};

class subnode_leaf : public subnode_tree, public btree_node_leaf<node_id, subnode_entry> {
public:
    subnode_leaf() = default;

    const node_id& get_key(unsigned int pos) const override { return m_entries[pos].nid; }
    const subnode_entry& get_value(unsigned int pos) const override { return m_entries[pos]; }
    unsigned int num_values() const override { return static_cast<unsigned int>(m_entries.size()); }
    unsigned int child_count() const override { return 0; }

    insert_result insert(const node_id& key, const subnode_entry& value) override;
    std::shared_ptr<btree_node<node_id, subnode_entry>> modify(const node_id& key, const subnode_entry& value) override;

    std::vector<subnode_entry> m_entries;  // ascending node ids

private:
    std::shared_ptr<subnode_leaf> writable();
};

class subnode_nonleaf : public subnode_tree, public btree_node_nonleaf<node_id, subnode_entry> {
public:
    struct child_entry {
        node_id key = 0;   // lowest node id of the child
        block_id bid = 0;  // the child's current block id
    };

    subnode_nonleaf() = default;

    const node_id& get_key(unsigned int pos) const override { return m_entries[pos].key; }
    unsigned int num_values() const override { return static_cast<unsigned int>(m_entries.size()); }
    unsigned int child_count() const override { return static_cast<unsigned int>(m_entries.size()); }

    std::shared_ptr<btree_node<node_id, subnode_entry>> get_child(unsigned int pos) override;
    std::shared_ptr<const btree_node<node_id, subnode_entry>> get_child(unsigned int pos) const override;

    insert_result insert(const node_id& key, const subnode_entry& value) override;
    std::shared_ptr<btree_node<node_id, subnode_entry>> modify(const node_id& key, const subnode_entry& value) override;

    std::vector<child_entry> m_entries;
    std::vector<std::shared_ptr<subnode_tree>> m_children;  // null until loaded
    mutable std::mutex m_lock;

private:
    std::shared_ptr<subnode_nonleaf> writable();
};

// Entries that fit into one SLBLOCK and one SIBLOCK of the Unicode form.
inline constexpr std::size_t subnode_leaf_max_entries = (page_size - 8) / 24;     // 340
inline constexpr std::size_t subnode_nonleaf_max_entries = (page_size - 8) / 16;  // 510

}  // namespace pst
