// The database below the nodes: node and block B-trees, blocks, block and
// node id allocation. The node layer calls it only through this interface.
// Where an operation takes `self`, the caller passes a shared reference to
// the database itself (the trees it makes keep a weak reference to it).
#pragma once

#include "pst/ndb/data_tree.h"
#include "pst/ndb/records.h"
#include "pst/ndb/subnode_tree.h"
#include "pst/ndb/node.h"
#include "pst/ndb/types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pst {

class node_database : public std::enable_shared_from_this<node_database> {
public:
    virtual ~node_database() = default;

    // A node for an existing top-level node; key_not_found<unsigned int> when absent.
    virtual node lookup_node(node_id nid) = 0;
    // Enters a new top-level node without data or sub-nodes under parent and
    // returns it; duplicate_key<unsigned int> when the id is taken.
    virtual node create_node(node_id nid, node_id parent_nid) = 0;

    // The data tree stored under bid: a fresh object on every call. For bid 0
    // an empty tree of size 0 that can be resized and written.
    virtual std::shared_ptr<data_tree> read_data_tree(const std::shared_ptr<node_database>& self, block_id bid) = 0;
    // The sub-node tree stored under bid: a fresh object on every call. For
    // bid 0 an empty leaf.
    virtual std::shared_ptr<subnode_tree> read_subnode_tree(const std::shared_ptr<node_database>& self,
                                                            block_id bid) = 0;
    // A new empty data leaf for a slot of an index block.
    virtual std::shared_ptr<data_tree> create_data_leaf(const std::shared_ptr<node_database>& self,
                                                        std::uint64_t capacity) = 0;
    // A new empty data index covering capacity bytes.
    virtual std::shared_ptr<data_tree> create_data_index(const std::shared_ptr<node_database>& self,
                                                         std::uint64_t capacity) = 0;
    // A new sub-node index block over the given trees, to be the new root.
    virtual std::shared_ptr<subnode_tree> create_subnode_index(
        const std::vector<std::shared_ptr<subnode_tree>>& trees) = 0;

    // A node id of the given type that is not in use anywhere in the database.
    virtual node_id alloc_nid(std::uint32_t nid_type) = 0;
    // A new block id; internal blocks are index blocks (XBLOCK, XXBLOCK,
    // SLBLOCK, SIBLOCK).
    virtual block_id alloc_bid(bool internal) = 0;

    virtual nbt_update make_nbt_update(const nbt_record& record, int mode) = 0;
    virtual void apply_nbt_updates(const std::vector<nbt_update>& updates) = 0;
    virtual bbt_update make_bbt_update(const bbt_record& record, int mode) = 0;
    virtual void apply_bbt_updates(const std::vector<bbt_update>& updates) = 0;

    // Write a block and set the tree's location and on-disk size.
    virtual void write_data_block(const std::shared_ptr<data_tree>& tree) = 0;
    virtual void write_subnode_block(const std::shared_ptr<subnode_tree>& tree) = 0;
};

}  // namespace pst
