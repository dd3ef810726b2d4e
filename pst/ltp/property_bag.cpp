#include "pst/ltp/property_bag.h"

#include "util/TextConversion.h"
#include "pst/ndb/node_database.h"

#include <algorithm>
#include <cstring>

namespace pst {

std::size_t inline_value_size(prop_type type) {
    switch (type) {
    case 0x0002:  // 16-bit integer
        return 2;
    case 0x0003:  // 32-bit integer
    case 0x0004:  // 32-bit float
    case 0x000A:  // error code
        return 4;
    case 0x000B:  // boolean
        return 1;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// hnid_stream_device

hnid_stream_device::hnid_stream_device(std::shared_ptr<heap_impl> heap, heap_id hid)
    : m_hid(hid), m_heap(std::move(heap)), m_in_heap(true) {}

hnid_stream_device::hnid_stream_device(std::shared_ptr<node_impl> subnode)
    : m_subnode(std::move(subnode)), m_in_heap(false) {}

hnid_stream_device::hnid_stream_device(const std::uint8_t* bytes, std::size_t count)
    : m_in_heap(false), m_inline_size(std::min(count, m_inline.size())), m_is_inline(true) {
    std::memcpy(m_inline.data(), bytes, m_inline_size);
}

std::uint64_t hnid_stream_device::value_size() const {
    if (m_is_inline) {
        return m_inline_size;
    }
    if (m_in_heap) {
        return m_hid == 0 ? 0 : m_heap->item_size(m_hid);
    }
    return m_subnode->size();
}

std::streampos hnid_stream_device::seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way) {
    using offset_type = boost::iostreams::stream_offset;
    const auto size = static_cast<offset_type>(value_size());
    std::uint64_t& pos = m_in_heap ? m_item_pos : m_node_pos;
    offset_type base = 0;
    if (way == std::ios_base::cur) {
        base = static_cast<offset_type>(pos);
    } else if (way == std::ios_base::end) {
        base = size;
    }
    // base lies in [0, size]: clamp the offset first so that the sum cannot overflow.
    const offset_type target = base + std::clamp<offset_type>(offset, -base, size - base);
    pos = static_cast<std::uint64_t>(target);
    return static_cast<std::streamoff>(target);
}

std::streamsize hnid_stream_device::read(char* dest, std::streamsize count) {
    if (count <= 0) {
        return -1;
    }
    const std::uint64_t wanted = static_cast<std::uint64_t>(count);
    if (m_is_inline) {
        if (m_node_pos >= m_inline_size) {
            return -1;
        }
        const std::uint64_t n = std::min<std::uint64_t>(wanted, m_inline_size - m_node_pos);
        std::memcpy(dest, m_inline.data() + m_node_pos, n);
        m_node_pos += n;
        return static_cast<std::streamsize>(n);
    }
    if (!m_in_heap) {
        const std::uint64_t n = m_subnode->ensure_data_tree()->read(reinterpret_cast<std::uint8_t*>(dest), wanted,
                                                                    static_cast<std::uint32_t>(m_node_pos));
        if (n == 0) {
            return -1;
        }
        m_node_pos += n;
        return static_cast<std::streamsize>(n);
    }
    if (m_hid == 0) {
        return -1;
    }
    const std::uint64_t size = m_heap->item_size(m_hid);
    if (m_item_pos >= size) {
        return -1;
    }
    const std::uint64_t n = std::min<std::uint64_t>(wanted, size - m_item_pos);
    std::vector<std::uint8_t> bytes(n);
    m_heap->read_item(m_hid, bytes, static_cast<std::uint32_t>(m_item_pos));
    std::memcpy(dest, bytes.data(), n);
    m_item_pos += n;
    return static_cast<std::streamsize>(n);
}

// ---------------------------------------------------------------------------
// property_bag

property_bag::property_bag(const node& n) {
    auto heap = std::make_shared<heap_impl>(n, heap_sig_pc);
    heap_id root_hid = heap_user_root(*heap);
    if (root_hid == 0) {
        root_hid = create_bth(*heap);
        set_heap_user_root(*heap, root_hid);
    }
    m_root = open_bth<prop_id, disk::prop_entry>(heap, root_hid);
}

node_impl& property_bag::get_node() { return *get_heap()->get_node(); }

const node_impl& property_bag::get_node() const { return *get_heap()->get_node(); }

const disk::prop_entry& property_bag::lookup(prop_tag tag) const { return m_root->lookup(get_prop_id(tag)); }

void property_bag::collect_prop_tags(std::vector<prop_tag>& list,
                                     const btree_node<prop_id, disk::prop_entry>& node) const {
    if (const auto* leaf = dynamic_cast<const btree_node_leaf<prop_id, disk::prop_entry>*>(&node)) {
        for (unsigned int i = 0; i < leaf->num_values(); ++i) {
            list.push_back(make_prop_tag(leaf->get_key(i), leaf->get_value(i).wPropType));
        }
        return;
    }
    const auto& index = dynamic_cast<const btree_node_nonleaf<prop_id, disk::prop_entry>&>(node);
    for (unsigned int i = 0; i < index.num_values(); ++i) {
        collect_prop_tags(list, *index.get_child(i));
    }
}

std::vector<prop_tag> property_bag::get_prop_list() const {
    std::vector<prop_tag> list;
    collect_prop_tags(list, *m_root);
    return list;
}

prop_type property_bag::get_prop_type(prop_tag tag) const { return lookup(tag).wPropType; }

bool property_bag::prop_exists(prop_tag tag) const {
    try {
        lookup(tag);
        return true;
    } catch (const key_not_found<prop_id>&) {
        return false;
    }
}

std::uint64_t property_bag::size(prop_tag tag) const {
    const disk::prop_entry& entry = lookup(tag);
    if (const std::size_t n = inline_value_size(entry.wPropType); n != 0) {
        return n;
    }
    if (entry.dwValueHnid == 0) {
        return 0;
    }
    if (is_subnode_id(entry.dwValueHnid)) {
        return get_heap()->get_node()->lookup_subnode(entry.dwValueHnid)->size();
    }
    return get_heap()->item_size(entry.dwValueHnid);
}

hnid_stream_device property_bag::open_prop_stream(prop_tag tag) {
    const disk::prop_entry entry = lookup(tag);
    if (const std::size_t n = inline_value_size(entry.wPropType); n != 0) {
        std::uint8_t bytes[4];
        bth_codec<std::uint32_t>::put(bytes, entry.dwValueHnid);
        return hnid_stream_device(bytes, n);
    }
    if (is_subnode_id(entry.dwValueHnid)) {
        return hnid_stream_device(get_node().lookup_subnode(entry.dwValueHnid).get_impl());
    }
    return hnid_stream_device(get_heap(), entry.dwValueHnid);
}

std::uint8_t property_bag::read_prop_1(prop_tag tag) const {
    return static_cast<std::uint8_t>(lookup(tag).dwValueHnid);
}

std::uint16_t property_bag::read_prop_2(prop_tag tag) const {
    return static_cast<std::uint16_t>(lookup(tag).dwValueHnid);
}

std::uint32_t property_bag::read_prop_4(prop_tag tag) const { return lookup(tag).dwValueHnid; }

std::uint64_t property_bag::read_prop_8(prop_tag tag) const {
    const std::vector<std::uint8_t> bytes = read_prop_bytes(tag);
    std::uint64_t value = 0;
    const std::size_t n = std::min<std::size_t>(bytes.size(), 8);
    for (std::size_t i = 0; i < n; ++i) {
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    return value;
}

std::vector<std::uint8_t> property_bag::read_prop_bytes(prop_tag tag) const {
    const disk::prop_entry& entry = lookup(tag);
    if (const std::size_t n = inline_value_size(entry.wPropType); n != 0) {
        std::vector<std::uint8_t> bytes(4);
        bth_codec<std::uint32_t>::put(bytes.data(), entry.dwValueHnid);
        bytes.resize(n);
        return bytes;
    }
    if (entry.dwValueHnid == 0) {
        return {};
    }
    if (is_subnode_id(entry.dwValueHnid)) {
        node sub = get_heap()->get_node()->lookup_subnode(entry.dwValueHnid);
        std::vector<std::uint8_t> bytes(sub->size());
        if (!bytes.empty()) {
            sub->read(bytes, 0);
        }
        return bytes;
    }
    std::vector<std::uint8_t> bytes(get_heap()->item_size(entry.dwValueHnid));
    if (!bytes.empty()) {
        get_heap()->read_item(entry.dwValueHnid, bytes, 0);
    }
    return bytes;
}

void property_bag::write_value(prop_tag tag, const std::uint8_t* data, std::size_t count, write_mode mode) {
    const std::vector<std::uint8_t> value(data, data + count);
    node_impl& bag_node = get_node();

    // The stored entry, when there is one. A value kept in its record is
    // not an id of anything: a new value starts afresh.
    bool present = false;
    disk::prop_entry entry;
    try {
        entry = lookup(tag);
        present = true;
    } catch (const key_not_found<prop_id>&) {
    }
    const heapnode_id held = (present && inline_value_size(entry.wPropType) == 0) ? entry.dwValueHnid : 0;

    if (held != 0 && is_subnode_id(held)) {
        // A value once kept in a sub-node stays there, whatever its length;
        // its entry is unchanged.
        node sub = bag_node.lookup_subnode(held);
        sub->resize(value.size());
        sub->write(value, 0);
        sub->save();
        return;
    }

    disk::prop_entry new_entry;
    new_entry.wPropType = get_prop_type_of(tag);
    if (value.size() > max_heap_value_size) {
        const node_id nid = bag_node.get_db()->alloc_nid(nid_type_ltp);
        node sub = bag_node.create_subnode(nid);
        sub->resize(value.size());
        sub->write(value, 0);
        if (mode == write_mode::record_subnode) {
            bag_node.save_subnode(sub.get_impl());
        } else {
            sub->save();
        }
        new_entry.dwValueHnid = nid;
    } else {
        heap_impl& heap = *get_heap();
        const heap_id hid = held != 0 ? heap.resize_item(held, value.size()) : heap.allocate_item(value.size());
        if (hid != 0 && !value.empty()) {
            heap.write_item(hid, value, 0);
        }
        new_entry.dwValueHnid = hid;
    }
    auto result = m_root->insert(get_prop_id(tag), new_entry);
    m_root = std::dynamic_pointer_cast<root_type>(result.first);
}

void property_bag::write_prop_bytes(prop_tag tag, const std::vector<std::uint8_t>& value) {
    write_value(tag, value.data(), value.size(), write_mode::record_subnode);
}

void property_bag::write_prop_raw(prop_tag tag, const std::vector<char>& value) {
    write_value(tag, reinterpret_cast<const std::uint8_t*>(value.data()), value.size(), write_mode::save_subnode);
}

void property_bag::write_prop_string(prop_tag tag, const std::wstring& text) {
    if (text.empty()) {
        return;
    }
    if (prop_exists(tag) && get_prop_type(tag) == prop_type_string8) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(text.size());
        for (const wchar_t c : text) {
            bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        }
        write_prop_bytes(make_prop_tag(get_prop_id(tag), prop_type_string8), bytes);
        return;
    }
    write_prop_bytes(tag, QuorvelMIMEEngineCommon::wstring_to_bytes(text));
}

void property_bag::write_prop_mv_string(prop_tag tag, const std::vector<std::wstring>& values) {
    std::vector<std::vector<std::uint8_t>> strings;
    strings.reserve(values.size());
    for (const auto& text : values) {
        strings.push_back(QuorvelMIMEEngineCommon::wstring_to_bytes(text));
    }
    const std::size_t count = strings.size();
    std::vector<char> value(4 + 4 * count);
    bth_codec<std::uint32_t>::put(reinterpret_cast<std::uint8_t*>(value.data()), static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        bth_codec<std::uint32_t>::put(reinterpret_cast<std::uint8_t*>(value.data()) + 4 + 4 * i,
                                      static_cast<std::uint32_t>(value.size()));
        value.insert(value.end(), strings[i].begin(), strings[i].end());
    }
    write_prop_raw(tag, value);
}

std::uint64_t property_bag::total_prop_size() const {
    std::uint64_t total = 0;
    for (const prop_tag tag : get_prop_list()) {
        switch (get_prop_type_of(tag)) {
        case 0x0003:
            total += 4;
            break;
        case 0x000B:
            total += 1;
            break;
        case 0x001E:
        case 0x001F:
            total += read_prop_bytes(tag).size();
            break;
        case 0x0040:
            total += 8;
            break;
        default:
            break;
        }
    }
    return total;
}

}  // namespace pst
