// A node database held in memory. Blocks are kept in their PST form (Unicode
// layout, with block trailer, signature and CRC) and read back through fresh
// tree objects. A block, once written, is never changed and never dropped:
// releasing it only marks it in the block B-tree, so every tree that still
// refers to it (another copy of a node, a template's users) can read it.
#pragma once

#include "pst/ndb/node_database.h"

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace pst {

class memory_node_database : public node_database {
public:
    static std::shared_ptr<memory_node_database> create();

    node lookup_node(node_id nid) override;
    node create_node(node_id nid, node_id parent_nid) override;

    std::shared_ptr<data_tree> read_data_tree(const std::shared_ptr<node_database>& self, block_id bid) override;
    std::shared_ptr<subnode_tree> read_subnode_tree(const std::shared_ptr<node_database>& self, block_id bid) override;
    std::shared_ptr<data_tree> create_data_leaf(const std::shared_ptr<node_database>& self,
                                                std::uint64_t capacity) override;
    std::shared_ptr<data_tree> create_data_index(const std::shared_ptr<node_database>& self,
                                                 std::uint64_t capacity) override;
    std::shared_ptr<subnode_tree> create_subnode_index(
        const std::vector<std::shared_ptr<subnode_tree>>& trees) override;

    node_id alloc_nid(std::uint32_t nid_type) override;
    block_id alloc_bid(bool internal) override;

    nbt_update make_nbt_update(const nbt_record& record, int mode) override;
    void apply_nbt_updates(const std::vector<nbt_update>& updates) override;
    bbt_update make_bbt_update(const bbt_record& record, int mode) override;
    void apply_bbt_updates(const std::vector<bbt_update>& updates) override;

    void write_data_block(const std::shared_ptr<data_tree>& tree) override;
    void write_subnode_block(const std::shared_ptr<subnode_tree>& tree) override;

    // Inspection.
    std::optional<nbt_record> nbt_entry(node_id nid) const;
    std::optional<bbt_record> bbt_entry(block_id bid) const;
    // True when the block B-tree holds the block with reference count 0.
    bool is_released(block_id bid) const;
    // The stored bytes of a written block (data, padding, trailer); empty when absent.
    std::vector<std::uint8_t> block_bytes(block_id bid) const;
    std::size_t block_count() const;

protected:
    memory_node_database();

private:
    struct stored_block {
        std::uint64_t location = 0;
        std::vector<std::uint8_t> bytes;  // the whole block, trailer included
    };

    // The payload of a stored block, after checking its trailer.
    std::vector<std::uint8_t> load_block(block_id bid, std::uint64_t& location) const;
    void store_block(block_id bid, const std::vector<std::uint8_t>& payload, std::uint64_t& location,
                     std::uint16_t& disk_size);

    mutable std::mutex m_lock;
    std::map<node_id, nbt_record> m_nbt;
    std::map<block_id, bbt_record> m_bbt;
    std::map<block_id, stored_block> m_blocks;
    std::set<node_id> m_used_nids;
    std::array<std::uint32_t, 32> m_next_nid_index{};
    std::uint64_t m_next_bid_index = 1;
    std::uint64_t m_next_location;
};

// The CRC of the PST format over a byte range (table CRC-32, reflected
// polynomial 0xEDB88320, initial value 0, no final complement).
std::uint32_t compute_crc(const std::uint8_t* data, std::size_t size);
// The block signature of the PST format for a block at a location.
std::uint16_t compute_block_signature(std::uint64_t location, block_id bid);

}  // namespace pst
