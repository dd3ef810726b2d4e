#include "pst/ndb/memory_database.h"

#include "pst/ndb/exceptions.h"

#include <cstring>
#include <stdexcept>

namespace pst {

namespace {

constexpr std::uint8_t btype_data_index = 0x01;
constexpr std::uint8_t btype_subnode = 0x02;
constexpr std::size_t block_trailer_size = 16;
constexpr std::size_t block_alignment = 64;
constexpr std::size_t index_header_size = 8;
constexpr std::size_t slentry_size = 24;
constexpr std::size_t sientry_size = 16;
// Where the first block goes: past the file header and the first allocation map.
constexpr std::uint64_t first_block_location = 0x4600;

bool is_internal(block_id bid) { return (bid & 0x2) != 0; }

template <typename T>
void put(std::vector<std::uint8_t>& out, std::size_t offset, T value) {
    std::memcpy(out.data() + offset, &value, sizeof(T));
}

template <typename T>
T get(const std::vector<std::uint8_t>& in, std::size_t offset) {
    T value;
    std::memcpy(&value, in.data() + offset, sizeof(T));
    return value;
}

struct crc_table {
    std::uint32_t values[256];
    crc_table() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            }
            values[i] = c;
        }
    }
};

}  // namespace

std::uint32_t compute_crc(const std::uint8_t* data, std::size_t size) {
    static const crc_table table;
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc = table.values[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

std::uint16_t compute_block_signature(std::uint64_t location, block_id bid) {
    const std::uint64_t value = location ^ bid;
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(value >> 16) ^ static_cast<std::uint16_t>(value));
}

memory_node_database::memory_node_database() : m_next_location(first_block_location) {
    // First node index of each node id type, as a new PST file starts them.
    m_next_nid_index.fill(0x400);
    m_next_nid_index[0x03] = 0x4000;   // search folders
    m_next_nid_index[0x04] = 0x10000;  // normal messages
    m_next_nid_index[0x08] = 0x8000;   // associated messages
}

std::shared_ptr<memory_node_database> memory_node_database::create() {
    return std::shared_ptr<memory_node_database>(new memory_node_database());
}

node memory_node_database::lookup_node(node_id nid) {
    nbt_record record;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_nbt.find(nid);
        if (it == m_nbt.end()) {
            throw key_not_found<unsigned int>(nid);
        }
        record = it->second;
    }
    return node(std::make_shared<node_impl>(shared_from_this(), record.nid, record.data_bid, record.sub_bid,
                                            record.parent_nid));
}

node memory_node_database::create_node(node_id nid, node_id parent_nid) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_nbt.count(nid) != 0) {
            throw duplicate_key<unsigned int>(nid);
        }
        m_nbt[nid] = nbt_record{nid, 0, 0, parent_nid};
        m_used_nids.insert(nid);
    }
    return lookup_node(nid);
}

std::vector<std::uint8_t> memory_node_database::load_block(block_id bid, std::uint64_t& location) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_blocks.find(bid);
    if (it == m_blocks.end()) {
        throw database_corrupt("block not found");
    }
    const auto& bytes = it->second.bytes;
    location = it->second.location;
    if (bytes.size() < block_trailer_size) {
        throw database_corrupt("block shorter than its trailer");
    }
    const std::size_t trailer = bytes.size() - block_trailer_size;
    const auto cb = get<std::uint16_t>(bytes, trailer);
    const auto sig = get<std::uint16_t>(bytes, trailer + 2);
    const auto crc = get<std::uint32_t>(bytes, trailer + 4);
    const auto stored_bid = get<std::uint64_t>(bytes, trailer + 8);
    if (cb > trailer || stored_bid != bid) {
        throw database_corrupt("block trailer does not match the block");
    }
    const std::uint16_t expected_sig = compute_block_signature(location, bid);
    if (sig != expected_sig) {
        throw sig_mismatch("block signature mismatch", location, bid, sig, expected_sig);
    }
    if (crc != compute_crc(bytes.data(), cb)) {
        throw database_corrupt("block CRC mismatch");
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cb);
}

void memory_node_database::store_block(block_id bid, const std::vector<std::uint8_t>& payload, std::uint64_t& location,
                                       std::uint16_t& disk_size) {
    if (payload.size() > page_size) {
        throw std::length_error("block larger than 8176 bytes");
    }
    std::size_t total = payload.size() + block_trailer_size;
    total = (total + block_alignment - 1) / block_alignment * block_alignment;
    std::vector<std::uint8_t> bytes(total, 0);
    if (!payload.empty()) {
        std::memcpy(bytes.data(), payload.data(), payload.size());
    }

    std::lock_guard<std::mutex> lock(m_lock);
    if (m_blocks.count(bid) != 0) {
        throw std::logic_error("a written block is never written again");
    }
    const std::uint64_t at = m_next_location;
    m_next_location += total;
    const std::size_t trailer = total - block_trailer_size;
    put<std::uint16_t>(bytes, trailer, static_cast<std::uint16_t>(payload.size()));
    put<std::uint16_t>(bytes, trailer + 2, compute_block_signature(at, bid));
    put<std::uint32_t>(bytes, trailer + 4, compute_crc(payload.data(), payload.size()));
    put<std::uint64_t>(bytes, trailer + 8, bid);
    m_blocks[bid] = stored_block{at, std::move(bytes)};
    location = at;
    disk_size = static_cast<std::uint16_t>(payload.size());
}

std::shared_ptr<data_tree> memory_node_database::read_data_tree(const std::shared_ptr<node_database>& self,
                                                                block_id bid) {
    if (bid == 0) {
        auto empty = std::make_shared<data_leaf>();
        empty->m_db = self;
        return empty;
    }
    std::uint64_t location = 0;
    const auto payload = load_block(bid, location);
    if (!is_internal(bid)) {
        auto leaf = std::make_shared<data_leaf>();
        leaf->m_db = self;
        leaf->m_data = payload;
        leaf->m_size = payload.size();
        leaf->m_bid = leaf->m_stored_bid = bid;
        leaf->m_location = location;
        leaf->m_disk_size = static_cast<std::uint16_t>(payload.size());
        return leaf;
    }
    if (payload.size() < index_header_size || payload[0] != btype_data_index || (payload[1] != 1 && payload[1] != 2)) {
        throw database_corrupt("not a data index block");
    }
    const auto count = get<std::uint16_t>(payload, 2);
    const auto total = get<std::uint32_t>(payload, 4);
    auto index = std::make_shared<data_index>();
    index->m_level = payload[1];
    index->m_child_capacity = data_capacity_of_level(static_cast<std::uint16_t>(index->m_level - 1));
    if (count == 0 || count > data_index_max_children || payload.size() != index_header_size + 8u * count ||
        total <= index->m_child_capacity * (count - 1u) || total > index->m_child_capacity * count) {
        throw database_corrupt("data index block does not match its size");
    }
    index->m_db = self;
    index->m_size = total;
    index->m_bid = index->m_stored_bid = bid;
    index->m_location = location;
    index->m_disk_size = static_cast<std::uint16_t>(payload.size());
    for (std::size_t i = 0; i < count; ++i) {
        index->m_child_ids.push_back(get<std::uint64_t>(payload, index_header_size + 8 * i));
    }
    index->m_child_blocks.resize(count);
    return index;
}

std::shared_ptr<subnode_tree> memory_node_database::read_subnode_tree(const std::shared_ptr<node_database>& self,
                                                                      block_id bid) {
    if (bid == 0) {
        auto empty = std::make_shared<subnode_leaf>();
        empty->m_db = self;
        return empty;
    }
    std::uint64_t location = 0;
    const auto payload = load_block(bid, location);
    if (payload.size() < index_header_size || payload[0] != btype_subnode || payload[1] > 1) {
        throw database_corrupt("not a sub-node block");
    }
    const auto count = get<std::uint16_t>(payload, 2);
    if (payload[1] == 0) {
        if (payload.size() != index_header_size + slentry_size * count) {
            throw database_corrupt("sub-node leaf block does not match its entry count");
        }
        auto leaf = std::make_shared<subnode_leaf>();
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = index_header_size + slentry_size * i;
            leaf->m_entries.push_back({static_cast<node_id>(get<std::uint64_t>(payload, at)),
                                       get<std::uint64_t>(payload, at + 8), get<std::uint64_t>(payload, at + 16)});
        }
        leaf->m_db = self;
        leaf->m_bid = leaf->m_stored_bid = bid;
        leaf->m_location = location;
        leaf->m_disk_size = static_cast<std::uint16_t>(payload.size());
        return leaf;
    }
    if (count == 0 || payload.size() != index_header_size + sientry_size * count) {
        throw database_corrupt("sub-node index block does not match its entry count");
    }
    auto index = std::make_shared<subnode_nonleaf>();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = index_header_size + sientry_size * i;
        index->m_entries.push_back(
            {static_cast<node_id>(get<std::uint64_t>(payload, at)), get<std::uint64_t>(payload, at + 8)});
    }
    index->m_children.resize(count);
    index->m_db = self;
    index->m_level = 1;
    index->m_bid = index->m_stored_bid = bid;
    index->m_location = location;
    index->m_disk_size = static_cast<std::uint16_t>(payload.size());
    return index;
}

std::shared_ptr<data_tree> memory_node_database::create_data_leaf(const std::shared_ptr<node_database>& self,
                                                                  std::uint64_t /*capacity*/) {
    auto leaf = std::make_shared<data_leaf>();
    leaf->m_db = self;
    leaf->m_bid = alloc_bid(false);
    leaf->m_modified = true;
    return leaf;
}

std::shared_ptr<data_tree> memory_node_database::create_data_index(const std::shared_ptr<node_database>& self,
                                                                   std::uint64_t capacity) {
    auto index = std::make_shared<data_index>();
    index->m_db = self;
    index->m_level = capacity > xblock_capacity ? 2 : 1;
    index->m_child_capacity = data_capacity_of_level(static_cast<std::uint16_t>(index->m_level - 1));
    index->m_bid = alloc_bid(true);
    index->m_modified = true;
    return index;
}

std::shared_ptr<subnode_tree> memory_node_database::create_subnode_index(
    const std::vector<std::shared_ptr<subnode_tree>>& trees) {
    if (trees.empty()) {
        throw std::invalid_argument("a sub-node index block needs children");
    }
    if (trees.size() > subnode_nonleaf_max_entries) {
        throw std::length_error("sub-node tree full: no room for another sub-node");
    }
    auto index = std::make_shared<subnode_nonleaf>();
    for (const auto& tree : trees) {
        if (tree->m_level != 0) {
            // A third level is not part of the format.
            throw std::length_error("sub-node tree full: no room for another sub-node");
        }
        if (tree->num_values() == 0) {
            throw std::invalid_argument("a sub-node index block cannot refer to an empty leaf");
        }
        index->m_entries.push_back({tree->get_key(0), tree->m_bid});
        index->m_children.push_back(tree);
    }
    index->m_db = weak_from_this();
    index->m_level = 1;
    index->m_bid = alloc_bid(true);
    index->m_modified = true;
    return index;
}

node_id memory_node_database::alloc_nid(std::uint32_t nid_type) {
    if (nid_type > nid_type_mask) {
        throw std::invalid_argument("invalid node id type");
    }
    std::lock_guard<std::mutex> lock(m_lock);
    for (;;) {
        const std::uint32_t index = m_next_nid_index[nid_type];
        if (index > (0xFFFFFFFFu >> 5)) {
            throw std::runtime_error("no node id of this type is left");
        }
        m_next_nid_index[nid_type] = index + 1;
        const node_id nid = make_nid(nid_type, index);
        if (m_used_nids.insert(nid).second) {
            return nid;
        }
    }
}

block_id memory_node_database::alloc_bid(bool internal) {
    std::lock_guard<std::mutex> lock(m_lock);
    const block_id bid = (m_next_bid_index++ << 2) | (internal ? 0x2 : 0x0);
    return bid;
}

nbt_update memory_node_database::make_nbt_update(const nbt_record& record, int mode) {
    if (mode != 0) {
        throw std::invalid_argument("unknown node B-tree update mode");
    }
    return nbt_update{record, mode};
}

void memory_node_database::apply_nbt_updates(const std::vector<nbt_update>& updates) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& update : updates) {
        m_nbt[update.m_record.nid] = update.m_record;
        m_used_nids.insert(update.m_record.nid);
    }
}

bbt_update memory_node_database::make_bbt_update(const bbt_record& record, int mode) {
    if (mode != bbt_update_enter && mode != bbt_update_release) {
        throw std::invalid_argument("unknown block B-tree update mode");
    }
    return bbt_update{record, mode};
}

void memory_node_database::apply_bbt_updates(const std::vector<bbt_update>& updates) {
    // Each record sets the entry's state, so a record handed over twice has
    // the effect of one.
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& update : updates) {
        const bbt_record& record = update.m_record;
        if (update.m_mode == bbt_update_enter) {
            m_bbt[record.bid] = record;
        } else {
            auto it = m_bbt.find(record.bid);
            if (it != m_bbt.end()) {
                it->second.ref_count = 0;
            } else {
                m_bbt[record.bid] = bbt_record{record.bid, 0, 0, 0};
            }
        }
    }
}

void memory_node_database::write_data_block(const std::shared_ptr<data_tree>& tree) {
    std::vector<std::uint8_t> payload;
    if (!tree->is_index()) {
        const auto& leaf = static_cast<const data_leaf&>(*tree);
        payload = leaf.m_data;
    } else {
        const auto& index = static_cast<const data_index&>(*tree);
        const std::size_t count = index.m_child_ids.size();
        payload.assign(index_header_size + 8 * count, 0);
        payload[0] = btype_data_index;
        payload[1] = static_cast<std::uint8_t>(index.m_level);
        put<std::uint16_t>(payload, 2, static_cast<std::uint16_t>(count));
        put<std::uint32_t>(payload, 4, static_cast<std::uint32_t>(index.m_size));
        for (std::size_t i = 0; i < count; ++i) {
            if (index.m_child_ids[i] == 0) {
                throw std::logic_error("data index block written before its children");
            }
            put<std::uint64_t>(payload, index_header_size + 8 * i, index.m_child_ids[i]);
        }
    }
    store_block(tree->m_bid, payload, tree->m_location, tree->m_disk_size);
}

void memory_node_database::write_subnode_block(const std::shared_ptr<subnode_tree>& tree) {
    std::vector<std::uint8_t> payload;
    if (tree->m_level == 0) {
        const auto& leaf = dynamic_cast<const subnode_leaf&>(*tree);
        const std::size_t count = leaf.m_entries.size();
        payload.assign(index_header_size + slentry_size * count, 0);
        payload[0] = btype_subnode;
        payload[1] = 0;
        put<std::uint16_t>(payload, 2, static_cast<std::uint16_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = index_header_size + slentry_size * i;
            put<std::uint64_t>(payload, at, leaf.m_entries[i].nid);
            put<std::uint64_t>(payload, at + 8, leaf.m_entries[i].data_bid);
            put<std::uint64_t>(payload, at + 16, leaf.m_entries[i].sub_bid);
        }
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& entry : leaf.m_entries) {
            m_used_nids.insert(entry.nid);
        }
    } else {
        const auto& index = dynamic_cast<const subnode_nonleaf&>(*tree);
        const std::size_t count = index.m_entries.size();
        payload.assign(index_header_size + sientry_size * count, 0);
        payload[0] = btype_subnode;
        payload[1] = 1;
        put<std::uint16_t>(payload, 2, static_cast<std::uint16_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = index_header_size + sientry_size * i;
            put<std::uint64_t>(payload, at, index.m_entries[i].key);
            put<std::uint64_t>(payload, at + 8, index.m_entries[i].bid);
        }
    }
    store_block(tree->m_bid, payload, tree->m_location, tree->m_disk_size);
}

std::optional<nbt_record> memory_node_database::nbt_entry(node_id nid) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_nbt.find(nid);
    if (it == m_nbt.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<bbt_record> memory_node_database::bbt_entry(block_id bid) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_bbt.find(bid);
    if (it == m_bbt.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool memory_node_database::is_released(block_id bid) const {
    auto entry = bbt_entry(bid);
    return entry && entry->ref_count == 0;
}

std::vector<std::uint8_t> memory_node_database::block_bytes(block_id bid) const {
    std::lock_guard<std::mutex> lock(m_lock);
    auto it = m_blocks.find(bid);
    if (it == m_blocks.end()) {
        return {};
    }
    return it->second.bytes;
}

std::size_t memory_node_database::block_count() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_blocks.size();
}

}  // namespace pst
