// The B-tree on heap (BTH): a sorted map from fixed-width keys to fixed-width
// values whose nodes are items of one heap-on-node. The property context keeps
// its properties in one (key: property id, value: prop_entry) and the table
// context its row index (key: row id, value: the row's position, 16 or 32 bits).
//
// Nodes live in memory as objects that mirror their heap items: a node is read
// from its item when first needed and every change is written through to the
// heap at once. The caller keeps the root that open_bth returned and replaces
// it with the tree that insert hands back.
//
// Growth: a leaf holds at most 447 records; a key that lands in a full leaf
// splits it at the point where the key goes in (the right half starts with the
// new key; with keys arriving in ascending order the left half keeps 447
// records and the right half gets the new key alone). The new half is written
// before its parent links it. An index node that overflows splits the same way
// and hands its new half to its parent; only the root adds a level. A key that
// is already present has its value replaced in place, never split off.
//
// Removal: a non-root node left without records or children is dropped from
// its parent; when the last record of the tree goes, the header is reset to an
// empty tree. After every change that moves the root's item the header is
// rewritten, so a reopened tree always finds its root.
#pragma once

#include "pst/ndb/btree.h"
#include "pst/ndb/exceptions.h"
#include "pst/ltp/heap.h"
#include "pst/ndb/types.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pst {

namespace disk {

// The value of a property context record: the property type and either the
// value itself (types of 4 bytes or less) or the HNID of its data.
struct prop_entry {
    std::uint16_t wPropType = 0;
    std::uint32_t dwValueHnid = 0;

    bool operator==(const prop_entry&) const = default;
};

// BTHHEADER.
struct bth_header {
    std::uint8_t bType = 0;
    std::uint8_t cbKey = 0;
    std::uint8_t cbEnt = 0;
    std::uint8_t bIdxLevels = 0;
    std::uint32_t hidRoot = 0;
};

inline constexpr std::uint8_t bth_signature = 0xB5;
inline constexpr std::size_t bth_header_size = 8;

}  // namespace disk

// Little-endian encoding of the key and value types, one specialisation per
// type the three tree forms use.
template <typename T>
struct bth_codec;

template <>
struct bth_codec<std::uint16_t> {
    static constexpr std::size_t size = 2;
    static std::uint16_t get(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
    static void put(std::uint8_t* p, std::uint16_t v) {
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
    }
};

template <>
struct bth_codec<std::uint32_t> {
    static constexpr std::size_t size = 4;
    static std::uint32_t get(const std::uint8_t* p) {
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    static void put(std::uint8_t* p, std::uint32_t v) {
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[2] = static_cast<std::uint8_t>(v >> 16);
        p[3] = static_cast<std::uint8_t>(v >> 24);
    }
};

template <>
struct bth_codec<disk::prop_entry> {
    static constexpr std::size_t size = 6;
    static disk::prop_entry get(const std::uint8_t* p) {
        return {bth_codec<std::uint16_t>::get(p), bth_codec<std::uint32_t>::get(p + 2)};
    }
    static void put(std::uint8_t* p, const disk::prop_entry& v) {
        bth_codec<std::uint16_t>::put(p, v.wPropType);
        bth_codec<std::uint32_t>::put(p + 2, v.dwValueHnid);
    }
};

// Reads and writes the 8-byte BTH header in its heap item.
disk::bth_header read_bth_header(heap_impl& heap, heap_id hid);
void write_bth_header(heap_impl& heap, heap_id hid, const disk::bth_header& header);

// Sizes and limits of one tree form.
template <typename K, typename V>
struct bth_form {
    static constexpr std::size_t key_size = bth_codec<K>::size;
    static constexpr std::size_t value_size = bth_codec<V>::size;
    static constexpr std::size_t record_size = key_size + value_size;
    static constexpr std::size_t entry_size = key_size + sizeof(heap_id);
    // What fits into one heap item of the heap's largest allocation.
    static constexpr std::size_t leaf_capacity = heap_max_alloc_size / record_size;
    static constexpr std::size_t index_capacity = heap_max_alloc_size / entry_size;
    // A leaf splits when it would hold more than 447 records, in every form.
    static constexpr std::size_t leaf_max = 447;
    // A full child (leaf capacity reached) gets a sibling; a node below the
    // root never holds more than that nor more than the index capacity.
    static constexpr std::size_t child_limit = leaf_capacity;
    static constexpr std::size_t nonroot_index_max = std::min(child_limit, index_capacity);
    // The root index node splits when it holds more than the index capacity.
    static constexpr std::size_t root_index_max = index_capacity;
};

// The records of a leaf item (key, value) or the entries of an index item
// (key, child heap id): fixed-width pairs back to back, without padding.
template <typename A, typename B>
std::vector<std::uint8_t> encode_pairs(const std::vector<std::pair<A, B>>& pairs) {
    constexpr std::size_t first_size = bth_codec<A>::size;
    constexpr std::size_t pair_size = first_size + bth_codec<B>::size;
    std::vector<std::uint8_t> bytes(pairs.size() * pair_size);
    std::uint8_t* p = bytes.data();
    for (const auto& pair : pairs) {
        bth_codec<A>::put(p, pair.first);
        bth_codec<B>::put(p + first_size, pair.second);
        p += pair_size;
    }
    return bytes;
}

// The pairs of a whole item (none for hid 0); bytes past the last whole pair are ignored.
template <typename A, typename B>
std::vector<std::pair<A, B>> read_pairs(heap_impl& heap, heap_id hid) {
    constexpr std::size_t first_size = bth_codec<A>::size;
    constexpr std::size_t pair_size = first_size + bth_codec<B>::size;
    std::vector<std::uint8_t> bytes(hid == 0 ? 0 : heap.item_size(hid));
    if (!bytes.empty()) {
        heap.read_item(hid, bytes, 0);
    }
    std::vector<std::pair<A, B>> pairs;
    pairs.reserve(bytes.size() / pair_size);
    for (std::size_t at = 0; at + pair_size <= bytes.size(); at += pair_size) {
        const std::uint8_t* p = bytes.data() + at;
        pairs.emplace_back(bth_codec<A>::get(p), bth_codec<B>::get(p + first_size));
    }
    return pairs;
}

// The items of one tree's nodes read so far. In a B-tree every node has an
// item of its own, so an item reached a second time (an index entry naming
// its own node or a node above it, two entries naming one child) is corrupt
// data; refusing it also keeps every walk of a stored tree finite.
class bth_items {
public:
    // Notes the item of a node about to be read (hid 0, no item, is not noted).
    void enter(heap_id hid) {
        if (hid != 0 && !m_ids.insert(hid).second) {
            throw database_corrupt("BTH node item reached twice");
        }
    }

private:
    std::set<heap_id> m_ids;
};

template <typename K, typename V>
class bth_node;
template <typename K, typename V>
class bth_leaf_node;
template <typename K, typename V>
class bth_nonleaf_node;

template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> open_leaf(const std::shared_ptr<heap_impl>& heap, heap_id hid, heap_id header_hid,
                                          const std::shared_ptr<bth_items>& items = nullptr);
template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> open_nonleaf(const std::shared_ptr<heap_impl>& heap, heap_id hid, std::uint16_t level,
                                             heap_id header_hid, const std::shared_ptr<bth_items>& items = nullptr);

// One node of a B-tree on heap: the heap, the id of the node's own item (0
// while it has none), its level (0 for a leaf), the id of the tree's header
// and the items the tree has read (shared by every node of a tree that was
// opened from the heap; null for a tree made in memory alone). The
// operations of btree_node are called on the root only; the *_below
// operations carry them down the tree.
template <typename K, typename V>
class bth_node : public virtual btree_node<K, V> {
public:
    using insert_result = typename btree_node<K, V>::insert_result;
    using form = bth_form<K, V>;

    // What a change below a node reports to its parent.
    struct change {
        // A new node to enter right after the changed one.
        std::shared_ptr<bth_node> sibling;
        // The node's lowest key or item id changed: the parent's entry is stale.
        bool entry_changed = false;
        // The node holds nothing any more.
        bool emptied = false;
    };

    bth_node(std::shared_ptr<heap_impl> heap, heap_id id, std::uint16_t level, heap_id header_hid,
             std::shared_ptr<bth_items> items = nullptr)
        : m_heap(std::move(heap)), m_id(id), m_level(level), m_header_hid(header_hid), m_items(std::move(items)) {}
    bth_node(const bth_node&) = delete;
    bth_node& operator=(const bth_node&) = delete;

    const std::shared_ptr<heap_impl>& get_heap() const { return m_heap; }
    heap_id get_id() const { return m_id; }
    std::uint16_t get_level() const { return m_level; }
    heap_id get_header_hid() const { return m_header_hid; }
    // The lowest key (the node is not empty).
    const K& first_key() const { return this->get_key(0); }

    insert_result insert(const K& key, const V& value) override;
    std::shared_ptr<btree_node<K, V>> modify(const K& key, const V& value) override;
    void remove(const K& key) override;

    virtual change insert_below(const K& key, const V& value, bool is_root) = 0;
    virtual void modify_below(const K& key, const V& value) = 0;
    virtual change remove_below(const K& key, bool is_root) = 0;
    // This node through its owning shared pointer (bad_weak_ptr when it has none).
    virtual std::shared_ptr<bth_node> self() = 0;

    // Writes the node's whole content into its item: the item is resized to
    // fit (or allocated when the node has none) and the node takes the id
    // the heap hands back.
    void write() { store(encode()); }

protected:
    virtual std::vector<std::uint8_t> encode() const = 0;

    void store(const std::vector<std::uint8_t>& bytes) {
        if (m_id == 0) {
            if (!bytes.empty()) {
                m_id = m_heap->allocate_item(bytes.size());
            }
        } else {
            m_id = m_heap->resize_item(m_id, bytes.size());
        }
        if (m_id != 0 && !bytes.empty()) {
            m_heap->write_item(m_id, bytes, 0);
        }
    }

    std::shared_ptr<heap_impl> m_heap;
    heap_id m_id;
    std::uint16_t m_level;
    heap_id m_header_hid;
    std::shared_ptr<bth_items> m_items;

private:
    // Keeps the header in step with the root after a change at the root.
    void sync_header(heap_id old_id, bool emptied);
};

template <typename K, typename V>
class bth_leaf_node : public bth_node<K, V>,
                      public btree_node_leaf<K, V>,
                      public std::enable_shared_from_this<bth_leaf_node<K, V>> {
public:
    using form = bth_form<K, V>;
    using change = typename bth_node<K, V>::change;

    bth_leaf_node(std::shared_ptr<heap_impl> heap, heap_id id, heap_id header_hid, std::vector<std::pair<K, V>> records,
                  std::shared_ptr<bth_items> items = nullptr)
        : bth_node<K, V>(std::move(heap), id, 0, header_hid, std::move(items)), m_records(std::move(records)) {}

    const K& get_key(unsigned int pos) const override { return m_records[pos].first; }
    const V& get_value(unsigned int pos) const override { return m_records[pos].second; }
    unsigned int num_values() const override { return static_cast<unsigned int>(m_records.size()); }

    change insert_below(const K& key, const V& value, bool is_root) override;
    void modify_below(const K& key, const V& value) override;
    change remove_below(const K& key, bool is_root) override;
    std::shared_ptr<bth_node<K, V>> self() override { return this->shared_from_this(); }

protected:
    std::vector<std::uint8_t> encode() const override;

private:
    // Writes one record over its place in the item.
    void write_record(unsigned int pos);
    // Position of key, or -1 when the leaf does not hold it.
    int find(const K& key) const {
        const int pos = this->binary_search(key);
        return (pos != -1 && m_records[static_cast<unsigned int>(pos)].first == key) ? pos : -1;
    }

    std::vector<std::pair<K, V>> m_records;
};

template <typename K, typename V>
class bth_nonleaf_node : public bth_node<K, V>,
                         public btree_node_nonleaf<K, V>,
                         public std::enable_shared_from_this<bth_nonleaf_node<K, V>> {
public:
    using form = bth_form<K, V>;
    using change = typename bth_node<K, V>::change;

    bth_nonleaf_node(std::shared_ptr<heap_impl> heap, heap_id id, std::uint16_t level, heap_id header_hid,
                     std::vector<std::pair<K, heap_id>> entries, std::vector<std::shared_ptr<bth_node<K, V>>> children,
                     std::shared_ptr<bth_items> items = nullptr)
        : bth_node<K, V>(std::move(heap), id, level, header_hid, std::move(items)),
          m_entries(std::move(entries)),
          m_children(std::move(children)) {
        m_children.resize(m_entries.size());
    }

    const K& get_key(unsigned int pos) const override { return m_entries[pos].first; }
    unsigned int num_values() const override { return static_cast<unsigned int>(m_entries.size()); }
    // The heap id of the child at a position.
    heap_id get_child_id(unsigned int pos) const { return m_entries[pos].second; }

    std::shared_ptr<btree_node<K, V>> get_child(unsigned int pos) override { return child(pos); }
    std::shared_ptr<const btree_node<K, V>> get_child(unsigned int pos) const override {
        return const_cast<bth_nonleaf_node*>(this)->child(pos);
    }
    // The child at a position, loaded from its item on first use.
    std::shared_ptr<bth_node<K, V>> child(unsigned int pos);

    change insert_below(const K& key, const V& value, bool is_root) override;
    void modify_below(const K& key, const V& value) override;
    change remove_below(const K& key, bool is_root) override;
    std::shared_ptr<bth_node<K, V>> self() override { return this->shared_from_this(); }

protected:
    std::vector<std::uint8_t> encode() const override;

private:
    // Brings entry pos in line with its (non-empty) child; true when it changed.
    bool refresh_entry(unsigned int pos);

    std::vector<std::pair<K, heap_id>> m_entries;
    std::vector<std::shared_ptr<bth_node<K, V>>> m_children;
};

// ---------------------------------------------------------------------------
// Opening and creating

// The heap id of the tree's header.
template <typename K, typename V>
heap_id bth_root_hid(const bth_node<K, V>& node) {
    return node.get_header_hid();
}

// Position of key in node: see btree_node::binary_search.
template <typename K, typename V>
int binary_search(const btree_node<K, V>& node, const K& key) {
    return node.binary_search(key);
}

// A leaf loaded from its item (an empty leaf without item for hid 0); an
// item the tree has read before is refused.
template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> open_leaf(const std::shared_ptr<heap_impl>& heap, heap_id hid, heap_id header_hid,
                                          const std::shared_ptr<bth_items>& items) {
    if (items) {
        items->enter(hid);
    }
    return std::make_shared<bth_leaf_node<K, V>>(heap, hid, header_hid, read_pairs<K, V>(*heap, hid), items);
}

// An index node loaded from its item. An index node always has a child: an
// item without entries is refused, and so is an item the tree has read before.
template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> open_nonleaf(const std::shared_ptr<heap_impl>& heap, heap_id hid, std::uint16_t level,
                                             heap_id header_hid, const std::shared_ptr<bth_items>& items) {
    if (items) {
        items->enter(hid);
    }
    std::vector<std::pair<K, heap_id>> entries = read_pairs<K, heap_id>(*heap, hid);
    if (entries.empty()) {
        throw database_corrupt("BTH index node without entries");
    }
    return std::make_shared<bth_nonleaf_node<K, V>>(heap, hid, level, header_hid, std::move(entries),
                                                    std::vector<std::shared_ptr<bth_node<K, V>>>{}, items);
}

// Opens the tree whose header is the item hid and returns its root.
template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> open_bth(const std::shared_ptr<heap_impl>& heap, heap_id hid) {
    const disk::bth_header header = read_bth_header(*heap, hid);
    if (header.bType != disk::bth_signature) {
        throw sig_mismatch("bth_signature expected", 0, hid, header.bType, disk::bth_signature);
    }
    if (header.cbKey != bth_codec<K>::size) {
        throw std::logic_error("invalid key size");
    }
    if (header.cbEnt != bth_codec<V>::size) {
        throw std::logic_error("invalid entry size");
    }
    const auto items = std::make_shared<bth_items>();
    if (header.bIdxLevels != 0) {
        return open_nonleaf<K, V>(heap, header.hidRoot, header.bIdxLevels, hid, items);
    }
    return open_leaf<K, V>(heap, header.hidRoot, hid, items);
}

template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> heap_impl::open_bth(heap_id root) {
    return pst::open_bth<K, V>(shared_from_this(), root);
}

// Writes the header of an empty property-form tree (key width 2, value width
// 6) into a new 8-byte item and returns its heap id.
heap_id create_bth(heap_impl& heap);

// ---------------------------------------------------------------------------
// Root-level operations

template <typename K, typename V>
void bth_node<K, V>::sync_header(heap_id old_id, bool emptied) {
    if (emptied) {
        disk::bth_header header = read_bth_header(*m_heap, m_header_hid);
        if (header.hidRoot != 0 || header.bIdxLevels != 0) {
            header.hidRoot = 0;
            header.bIdxLevels = 0;
            write_bth_header(*m_heap, m_header_hid, header);
        }
    } else if (m_id != old_id) {
        disk::bth_header header = read_bth_header(*m_heap, m_header_hid);
        header.hidRoot = m_id;
        header.bIdxLevels = static_cast<std::uint8_t>(m_level);
        write_bth_header(*m_heap, m_header_hid, header);
    }
}

template <typename K, typename V>
typename bth_node<K, V>::insert_result bth_node<K, V>::insert(const K& key, const V& value) {
    const std::shared_ptr<bth_node> me = self();
    const heap_id old_id = m_id;
    const change result = insert_below(key, value, true);
    if (!result.sibling) {
        sync_header(old_id, false);
        return {me, nullptr};
    }

    // The root split: a new root one level up over both halves (both already
    // written), written itself before the header names it.
    std::vector<std::pair<K, heap_id>> entries{{this->first_key(), m_id},
                                               {result.sibling->first_key(), result.sibling->get_id()}};
    auto root = std::make_shared<bth_nonleaf_node<K, V>>(
        m_heap, 0, static_cast<std::uint16_t>(m_level + 1), m_header_hid, std::move(entries),
        std::vector<std::shared_ptr<bth_node>>{me, result.sibling}, m_items);
    root->write();
    disk::bth_header header = read_bth_header(*m_heap, m_header_hid);
    header.hidRoot = root->get_id();
    header.bIdxLevels = static_cast<std::uint8_t>(root->get_level());
    write_bth_header(*m_heap, m_header_hid, header);
    return {root, nullptr};
}

template <typename K, typename V>
std::shared_ptr<btree_node<K, V>> bth_node<K, V>::modify(const K& key, const V& value) {
    modify_below(key, value);
    return self();
}

template <typename K, typename V>
void bth_node<K, V>::remove(const K& key) {
    const heap_id old_id = m_id;
    const change result = remove_below(key, true);
    sync_header(old_id, result.emptied);
}

// ---------------------------------------------------------------------------
// Leaf

template <typename K, typename V>
std::vector<std::uint8_t> bth_leaf_node<K, V>::encode() const {
    return encode_pairs(m_records);
}

template <typename K, typename V>
void bth_leaf_node<K, V>::write_record(unsigned int pos) {
    std::vector<std::uint8_t> bytes(form::record_size);
    bth_codec<K>::put(bytes.data(), m_records[pos].first);
    bth_codec<V>::put(bytes.data() + form::key_size, m_records[pos].second);
    this->m_heap->write_item(this->m_id, bytes, static_cast<std::uint32_t>(pos * form::record_size));
}

template <typename K, typename V>
typename bth_leaf_node<K, V>::change bth_leaf_node<K, V>::insert_below(const K& key, const V& value, bool /*is_root*/) {
    change result;
    const int found = find(key);
    if (found != -1) {
        // A key already present keeps its place: only its value changes.
        m_records[static_cast<unsigned int>(found)].second = value;
        write_record(static_cast<unsigned int>(found));
        return result;
    }

    const std::size_t pos = static_cast<std::size_t>(this->binary_search(key) + 1);
    m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(pos), {key, value});
    result.entry_changed = (pos == 0);
    const heap_id old_id = this->m_id;

    if (m_records.size() > form::leaf_max) {
        // Split where the key went in: the right half starts with the new
        // record (or, for a key below every other, the left half keeps just
        // the new record). The new half is written first.
        const std::size_t cut = std::max<std::size_t>(pos, 1);
        auto right = std::make_shared<bth_leaf_node>(
            this->m_heap, 0, this->m_header_hid,
            std::vector<std::pair<K, V>>(m_records.begin() + static_cast<std::ptrdiff_t>(cut), m_records.end()),
            this->m_items);
        right->write();
        m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(cut), m_records.end());
        result.sibling = right;
    }

    this->write();
    result.entry_changed = result.entry_changed || this->m_id != old_id;
    return result;
}

template <typename K, typename V>
void bth_leaf_node<K, V>::modify_below(const K& key, const V& value) {
    const int found = find(key);
    if (found == -1) {
        throw std::invalid_argument("invalid key");
    }
    m_records[static_cast<unsigned int>(found)].second = value;
    write_record(static_cast<unsigned int>(found));
}

template <typename K, typename V>
typename bth_leaf_node<K, V>::change bth_leaf_node<K, V>::remove_below(const K& key, bool /*is_root*/) {
    const int found = find(key);
    if (found == -1) {
        throw std::invalid_argument("invalid key");
    }
    change result;
    const heap_id old_id = this->m_id;
    m_records.erase(m_records.begin() + found);
    this->write();
    result.emptied = m_records.empty();
    result.entry_changed = found == 0 || this->m_id != old_id;
    return result;
}

// ---------------------------------------------------------------------------
// Index node

template <typename K, typename V>
std::vector<std::uint8_t> bth_nonleaf_node<K, V>::encode() const {
    return encode_pairs(m_entries);
}

template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> bth_nonleaf_node<K, V>::child(unsigned int pos) {
    if (pos >= m_entries.size()) {
        throw std::out_of_range("pos >= num_values()");
    }
    if (!m_children[pos]) {
        if (this->m_level < 2) {
            m_children[pos] = open_leaf<K, V>(this->m_heap, m_entries[pos].second, this->m_header_hid, this->m_items);
        } else {
            m_children[pos] =
                open_nonleaf<K, V>(this->m_heap, m_entries[pos].second, static_cast<std::uint16_t>(this->m_level - 1),
                                   this->m_header_hid, this->m_items);
        }
    }
    return m_children[pos];
}

template <typename K, typename V>
bool bth_nonleaf_node<K, V>::refresh_entry(unsigned int pos) {
    const auto& c = m_children[pos];
    const std::pair<K, heap_id> wanted{c->first_key(), c->get_id()};
    if (m_entries[pos] == wanted) {
        return false;
    }
    m_entries[pos] = wanted;
    return true;
}

template <typename K, typename V>
typename bth_nonleaf_node<K, V>::change bth_nonleaf_node<K, V>::insert_below(const K& key, const V& value,
                                                                             bool is_root) {
    const int found = this->binary_search(key);
    const unsigned int pos = found == -1 ? 0u : static_cast<unsigned int>(found);
    const K old_first = m_entries[0].first;
    const heap_id old_id = this->m_id;

    const change below = child(pos)->insert_below(key, value, false);
    bool changed = below.entry_changed && refresh_entry(pos);
    if (below.sibling) {
        m_entries.insert(m_entries.begin() + pos + 1, {below.sibling->first_key(), below.sibling->get_id()});
        m_children.insert(m_children.begin() + pos + 1, below.sibling);
        changed = true;
    }

    change result;
    if (!changed) {
        return result;
    }
    const std::size_t max_entries = is_root ? form::root_index_max : form::nonroot_index_max;
    if (m_entries.size() > max_entries) {
        // Only a new sibling makes a node overflow: split where it went in,
        // so that the right half starts with it. The new half is written first.
        const std::size_t cut = pos + 1;
        auto right = std::make_shared<bth_nonleaf_node>(
            this->m_heap, 0, this->m_level, this->m_header_hid,
            std::vector<std::pair<K, heap_id>>(m_entries.begin() + static_cast<std::ptrdiff_t>(cut), m_entries.end()),
            std::vector<std::shared_ptr<bth_node<K, V>>>(m_children.begin() + static_cast<std::ptrdiff_t>(cut),
                                                         m_children.end()),
            this->m_items);
        right->write();
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(cut), m_entries.end());
        m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(cut), m_children.end());
        result.sibling = right;
    }
    this->write();
    result.entry_changed = this->m_id != old_id || !(m_entries[0].first == old_first);
    return result;
}

template <typename K, typename V>
void bth_nonleaf_node<K, V>::modify_below(const K& key, const V& value) {
    const int found = this->binary_search(key);
    if (found == -1) {
        throw key_not_found<K>(key);
    }
    child(static_cast<unsigned int>(found))->modify_below(key, value);
}

template <typename K, typename V>
typename bth_nonleaf_node<K, V>::change bth_nonleaf_node<K, V>::remove_below(const K& key, bool /*is_root*/) {
    const int found = this->binary_search(key);
    if (found == -1) {
        throw key_not_found<K>(key);
    }
    const unsigned int pos = static_cast<unsigned int>(found);
    const K old_first = m_entries[0].first;
    const heap_id old_id = this->m_id;

    const change below = child(pos)->remove_below(key, false);
    change result;
    bool changed = false;
    if (below.emptied) {
        if (m_entries.size() > 1) {
            // An emptied child leaves its parent, so that nothing of it comes
            // back when the tree is read again.
            m_entries.erase(m_entries.begin() + pos);
            m_children.erase(m_children.begin() + pos);
            changed = true;
        } else {
            // The only child emptied: the whole subtree is empty. The node
            // keeps the empty child in memory (so that the next insertion
            // finds its way down) and gives up its item.
            m_entries[0].second = 0;
            this->store({});
            result.emptied = true;
            result.entry_changed = true;
            return result;
        }
    } else if (below.entry_changed) {
        changed = refresh_entry(pos);
    }
    if (changed) {
        this->write();
        result.entry_changed = this->m_id != old_id || !(m_entries[0].first == old_first);
    }
    return result;
}

}  // namespace pst
