// The property context (PC): the MAPI properties of one node kept in a B-tree
// on heap keyed by property id. property_bag opens or creates that structure
// on a node, reads properties by tag and writes variable-size values: a value
// of up to 3579 bytes lives in a heap item, a longer one in a sub-node of its
// own (node id type 0x1F). Values of a type of 4 bytes or less live in the
// record itself.
//
// hnid_stream_device is a seekable input device (Boost.Iostreams) over one
// value wherever it lives: a heap item, a sub-node, or the record itself.
#pragma once

#include "pst/ltp/bth.h"
#include "pst/ltp/heap.h"
#include "pst/ltp/heap_root.h"
#include "pst/ndb/node.h"
#include "pst/ndb/types.h"

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <boost/iostreams/stream.hpp>

#include <array>
#include <cstdint>
#include <ios>
#include <memory>
#include <string>
#include <vector>

namespace pst {

using prop_tag = std::uint32_t;
using prop_id = std::uint16_t;
using prop_type = std::uint16_t;

constexpr prop_id get_prop_id(prop_tag tag) { return static_cast<prop_id>(tag >> 16); }
constexpr prop_type get_prop_type_of(prop_tag tag) { return static_cast<prop_type>(tag & 0xFFFF); }
constexpr prop_tag make_prop_tag(prop_id id, prop_type type) { return (static_cast<prop_tag>(id) << 16) | type; }

inline constexpr prop_type prop_type_string8 = 0x001E;
inline constexpr prop_type prop_type_unicode = 0x001F;

// The bytes a value of a fixed-size type of at most 4 bytes takes (such a
// value lives in its record); 0 for every other type.
std::size_t inline_value_size(prop_type type);

// Largest value kept in a heap item; longer values go into a sub-node.
inline constexpr std::size_t max_heap_value_size = 3579;

// A seekable input device over one stored value.
class hnid_stream_device {
public:
    using char_type = char;
    struct category : boost::iostreams::input_seekable, boost::iostreams::device_tag {};

    // Over a heap item (hid 0 reads as empty).
    hnid_stream_device(std::shared_ptr<heap_impl> heap, heap_id hid);
    // Over a sub-node's data.
    explicit hnid_stream_device(std::shared_ptr<node_impl> subnode);
    // Over a value kept in its record (at most 4 bytes).
    hnid_stream_device(const std::uint8_t* bytes, std::size_t count);

    // Moves the read position; the result is kept within [0, value size].
    std::streampos seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way);
    // Reads up to count bytes; -1 at the end.
    std::streamsize read(char* dest, std::streamsize count);

private:
    std::uint64_t value_size() const;

    std::uint64_t m_item_pos = 0;
    heap_id m_hid = 0;
    std::shared_ptr<heap_impl> m_heap;
    std::uint64_t m_node_pos = 0;
    std::shared_ptr<node_impl> m_subnode;
    bool m_in_heap = true;
    // A value kept in its record: its bytes and their count (0 otherwise).
    std::array<std::uint8_t, 4> m_inline{};
    std::size_t m_inline_size = 0;
    bool m_is_inline = false;
};

// A buffered input stream over a stored value.
using prop_stream = boost::iostreams::stream<hnid_stream_device>;

// Typed reads of a set of properties.
class const_property_object {
public:
    virtual ~const_property_object() = default;

    virtual void set_aux_ref(std::shared_ptr<void> ref) = 0;
    virtual std::shared_ptr<void> get_aux_ref() const = 0;
    // Tags, (id << 16) | stored type, in ascending id order.
    virtual std::vector<prop_tag> get_prop_list() const = 0;
    virtual prop_type get_prop_type(prop_tag tag) const = 0;
    // Whether the property id is present, whatever the tag's type.
    virtual bool prop_exists(prop_tag tag) const = 0;
    // Byte length of the value.
    virtual std::uint64_t size(prop_tag tag) const = 0;
    virtual hnid_stream_device open_prop_stream(prop_tag tag) = 0;
    virtual std::uint8_t read_prop_1(prop_tag tag) const = 0;
    virtual std::uint16_t read_prop_2(prop_tag tag) const = 0;
    virtual std::uint32_t read_prop_4(prop_tag tag) const = 0;
    virtual std::uint64_t read_prop_8(prop_tag tag) const = 0;
    virtual std::vector<std::uint8_t> read_prop_bytes(prop_tag tag) const = 0;
};

class property_bag : public const_property_object {
public:
    using root_type = bth_node<prop_id, disk::prop_entry>;

    // Opens the bag on the node; an empty node becomes an empty bag.
    explicit property_bag(const node& n);

    void set_aux_ref(std::shared_ptr<void> ref) override { m_aux = std::move(ref); }
    std::shared_ptr<void> get_aux_ref() const override { return m_aux; }
    std::vector<prop_tag> get_prop_list() const override;
    prop_type get_prop_type(prop_tag tag) const override;
    bool prop_exists(prop_tag tag) const override;
    std::uint64_t size(prop_tag tag) const override;
    hnid_stream_device open_prop_stream(prop_tag tag) override;
    std::uint8_t read_prop_1(prop_tag tag) const override;
    std::uint16_t read_prop_2(prop_tag tag) const override;
    std::uint32_t read_prop_4(prop_tag tag) const override;
    std::uint64_t read_prop_8(prop_tag tag) const override;
    std::vector<std::uint8_t> read_prop_bytes(prop_tag tag) const override;

    // Store a variable-size value under the tag.
    void write_prop_bytes(prop_tag tag, const std::vector<std::uint8_t>& value);
    void write_prop_raw(prop_tag tag, const std::vector<char>& value);
    // Store a text: UTF-16LE, or one byte per character over a stored 8-bit
    // string (type 0x001E). An empty text writes nothing.
    void write_prop_string(prop_tag tag, const std::wstring& text);
    // Store a list of texts as a multi-valued wide-string value.
    void write_prop_mv_string(prop_tag tag, const std::vector<std::wstring>& values);
    // Sum of the value sizes of the integer, boolean, string and time properties.
    std::uint64_t total_prop_size() const;

    // The node the bag's heap lives in: every later node operation of the
    // bag's owner goes through it.
    node_impl& get_node();
    const node_impl& get_node() const;
    const std::shared_ptr<heap_impl>& get_heap() const { return m_root->get_heap(); }
    // The root of the property B-tree; writers of fixed-size values insert
    // into it and keep what the insertion hands back (set_root).
    const std::shared_ptr<root_type>& get_root() const { return m_root; }
    void set_root(std::shared_ptr<root_type> root) { m_root = std::move(root); }

private:
    const disk::prop_entry& lookup(prop_tag tag) const;
    enum class write_mode { record_subnode, save_subnode };
    void write_value(prop_tag tag, const std::uint8_t* data, std::size_t count, write_mode mode);
    void collect_prop_tags(std::vector<prop_tag>& list, const btree_node<prop_id, disk::prop_entry>& node) const;

    std::shared_ptr<root_type> m_root;
    std::shared_ptr<void> m_aux;
};

}  // namespace pst
