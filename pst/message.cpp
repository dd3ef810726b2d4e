#include "pst/message.h"

#include "pst/fixed_prop.h"
#include "pst/ndb/exceptions.h"
#include "util/TextConversion.h"

#include <limits>
#include <optional>
#include <stdexcept>

namespace pst {

namespace {

template <typename T>
const T& value_as(const prop_value& value) {
    if (const T* v = std::get_if<T>(&value)) {
        return *v;
    }
    throw std::invalid_argument("set_prop: the value does not match the tag's type");
}

std::vector<std::uint8_t> little_endian_8(std::uint64_t value) {
    std::vector<std::uint8_t> bytes(8);
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return bytes;
}

// The row of a message in its folder's contents table, with the table, when
// the table has a column for the tag.
struct mirror_cell {
    std::shared_ptr<table> contents;
    std::uint32_t row = 0;
};

}  // namespace

message::message(const node& n, std::shared_ptr<pst_folder> folder) : m_bag(n), m_folder(std::move(folder)) {
    if (m_bag.prop_exists(tag_message_flags)) {
        m_read = (m_bag.read_prop_4(tag_message_flags) & message_flag_read) != 0;
    }
}

void message::set_prop(prop_tag tag, const prop_value& value) {
    const prop_type type = get_prop_type_of(tag);
    switch (type) {
    case 0x0003:
        value_as<std::int32_t>(value);
        break;
    case 0x000B:
        value_as<bool>(value);
        break;
    case 0x001E:
        value_as<std::string>(value);
        break;
    case 0x001F:
        value_as<std::wstring>(value);
        break;
    case 0x0040:
        value_as<std::int64_t>(value);
        break;
    case 0x0102:
        value_as<std::vector<std::uint8_t>>(value);
        break;
    case 0x101F:
        m_bag.write_prop_mv_string(tag, value_as<std::vector<std::wstring>>(value));
        return;  // never mirrored
    default:
        return;
    }

    // The cell to keep in step; a table, row or column that cannot be found
    // leaves the contents table alone.
    std::optional<mirror_cell> mirror;
    if (m_folder) {
        try {
            mirror_cell cell;
            cell.contents = m_folder->get_contents_table();
            cell.row = (*cell.contents)->lookup_row(m_bag.get_node().get_id());
            if ((*cell.contents)->column_exists(tag)) {
                mirror = cell;
            }
        } catch (const std::exception&) {
        }
    }

    switch (type) {
    case 0x0003: {
        const std::int32_t v = std::get<std::int32_t>(value);
        write_fixed_prop(m_bag, tag, static_cast<std::uint32_t>(v));
        if (mirror) {
            (*mirror->contents)
                ->set_cell_value(mirror->row, tag, static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
        }
        break;
    }
    case 0x000B: {
        const bool v = std::get<bool>(value);
        write_fixed_prop(m_bag, tag, v ? 1u : 0u);
        if (mirror) {
            (*mirror->contents)->set_cell_value(mirror->row, tag, v ? 1u : 0u);
        }
        break;
    }
    case 0x001E: {
        const std::string& v = std::get<std::string>(value);
        if (v.empty()) {
            return;
        }
        m_bag.write_prop_bytes(tag, std::vector<std::uint8_t>(v.begin(), v.end()));
        if (mirror) {
            // write_cell narrows a 0x001E cell from UTF-16LE units: each byte
            // goes in as one unit and comes out as itself.
            std::vector<std::uint8_t> units;
            units.reserve(2 * v.size());
            for (const char c : v) {
                units.push_back(static_cast<std::uint8_t>(c));
                units.push_back(0);
            }
            (*mirror->contents)->write_cell(mirror->row, tag, units);
        }
        break;
    }
    case 0x001F: {
        const std::wstring& v = std::get<std::wstring>(value);
        if (v.empty()) {
            return;
        }
        m_bag.write_prop_string(tag, v);
        if (mirror) {
            (*mirror->contents)->write_cell(mirror->row, tag, QuorvelMIMEEngineCommon::wstring_to_bytes(v));
        }
        break;
    }
    case 0x0040: {
        const std::uint64_t filetime = filetime_from_unix(std::get<std::int64_t>(value));
        m_bag.write_prop_bytes(tag, little_endian_8(filetime));
        if (mirror) {
            (*mirror->contents)->set_cell_value(mirror->row, tag, filetime);
        }
        break;
    }
    case 0x0102: {
        const std::vector<std::uint8_t>& v = std::get<std::vector<std::uint8_t>>(value);
        if (v.empty()) {
            return;
        }
        m_bag.write_prop_bytes(tag, v);
        if (mirror) {
            (*mirror->contents)->write_cell(mirror->row, tag, v);
        }
        break;
    }
    default:
        break;
    }
}

std::shared_ptr<table> message::open_subnode_table(std::shared_ptr<table>& cache, node_id nid) {
    if (!cache) {
        cache = std::make_shared<table>(open_table(m_bag.get_node().lookup_subnode(nid)));
    }
    return cache;
}

std::shared_ptr<table> message::attachmentTable() {
    return open_subnode_table(m_attachment_table, nid_attachment_table);
}

std::shared_ptr<table> message::recipientTable() { return open_subnode_table(m_recipient_table, nid_recipient_table); }

void message::complete_embedded(const pending_embedded& record) {
    node attachment = m_bag.get_node().lookup_subnode(record.attachment_id);
    property_bag attachment_bag(attachment);
    const std::uint64_t embedded_size = record.embedded->m_bag.get_node().total_size();

    std::vector<std::uint8_t> object(8);
    bth_codec<std::uint32_t>::put(object.data(), record.embedded->m_bag.get_node().get_id());
    bth_codec<std::uint32_t>::put(object.data() + 4, static_cast<std::uint32_t>(embedded_size));
    attachment_bag.write_prop_bytes(tag_attach_data_object, object);

    const auto size = static_cast<std::uint32_t>(attachment_bag.total_prop_size() + embedded_size);
    write_fixed_prop(attachment_bag, tag_attach_size, size);
    attachment_bag.get_node().save();

    table& attachments = *m_attachment_table;
    attachments->set_cell_value(attachments->lookup_row(record.attachment_id), tag_attach_size, size);
}

void message::update_unread_count() {
    if (!m_bag.prop_exists(tag_message_flags) || !m_folder) {
        return;
    }
    const bool now_read = (m_bag.read_prop_4(tag_message_flags) & message_flag_read) != 0;
    if (now_read == m_read) {
        return;
    }
    const std::uint32_t count = m_folder->get_bag().read_prop_4(tag_content_unread_count);
    std::uint32_t changed = count;
    if (now_read) {
        changed = count == 0 ? 0 : count - 1;
    } else {
        changed = count == std::numeric_limits<std::uint32_t>::max() ? count : count + 1;
    }
    m_folder->set_unread_count(changed);
    m_read = now_read;
}

void message::save() {
    if (!m_pending_embedded.empty()) {
        attachmentTable();
        for (const pending_embedded& record : m_pending_embedded) {
            complete_embedded(record);
        }
    }
    if (m_attachment_table) {
        (*m_attachment_table)->save();
    }
    if (m_recipient_table) {
        (*m_recipient_table)->save();
    }
    set_prop(tag_message_size, static_cast<std::int32_t>(m_bag.get_node().total_size()));
    m_bag.get_node().save();
    if (m_folder && m_folder->has_contents_table()) {
        (*m_folder->get_contents_table())->save();
    }
    update_unread_count();
}

}  // namespace pst
