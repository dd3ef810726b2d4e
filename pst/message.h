// A message of a PST database: a node whose property context holds the
// message's properties and whose sub-nodes hold its recipient table (0x692),
// its attachment table (0x671) and its attachments.
//
// message writes properties by type and keeps the message's row in its
// folder's contents table in step (the row whose id is the message's node
// id, for every column the table has), opens its two tables on first use,
// and saves itself together with its pending embedded messages, its size and
// its folder's unread count.
//
// One node object per message: every node operation after the bag is made
// (sub-node lookups and creation, save, total size) goes through
// m_bag.get_node(), the node the bag's heap writes into; a copy of the node
// handle the message was opened on would not see those writes.
//
// Time values (type 0x0040) are given as seconds since 1970-01-01 UTC and
// stored as FILETIME: seconds * 10000000 + 116444736000000000.
#pragma once

#include "pst/pst_folder.h"
#include "pst/ltp/property_bag.h"
#include "pst/ltp/table.h"
#include "pst/ndb/node.h"
#include "pst/ndb/types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace pst {

inline constexpr node_id nid_attachment_table = 0x671;
inline constexpr node_id nid_recipient_table = 0x692;

inline constexpr prop_tag tag_message_flags = 0x0E070003;
inline constexpr prop_tag tag_message_size = 0x0E080003;
inline constexpr prop_tag tag_attach_data_object = 0x3701000D;
inline constexpr prop_tag tag_attach_size = 0x0E200003;
// PidTagMessageFlags: the message has been read.
inline constexpr std::uint32_t message_flag_read = 0x01;

// FILETIME of 1970-01-01 00:00:00 UTC.
inline constexpr std::uint64_t filetime_unix_epoch = 0x019DB1DED53E8000ull;
// The FILETIME of a time given in seconds since 1970 (computed modulo 2^64).
constexpr std::uint64_t filetime_from_unix(std::int64_t seconds) {
    return static_cast<std::uint64_t>(seconds) * 10000000ull + filetime_unix_epoch;
}

// A value for set_prop, by the tag's type: 0x0003 int32, 0x000B bool,
// 0x001E narrow string, 0x001F wide string, 0x0040 seconds since 1970
// (int64), 0x0102 bytes, 0x101F list of wide strings.
using prop_value = std::variant<std::int32_t, bool, std::string, std::wstring, std::int64_t, std::vector<std::uint8_t>,
                                std::vector<std::wstring>>;

class message : public std::enable_shared_from_this<message> {
public:
    // An embedded message whose attachment save() completes.
    struct pending_embedded {
        node_id attachment_id = 0;
        std::shared_ptr<message> embedded;
    };

    // Opens the message on its node; folder is null for an embedded message.
    message(const node& n, std::shared_ptr<pst_folder> folder);

    // Writes the property and its contents-table cell. Types other than the
    // seven above are ignored; a value of another kind than the tag's type
    // is invalid_argument. An empty text or byte vector writes neither
    // property nor cell.
    void set_prop(prop_tag tag, const prop_value& value);

    // Completes the pending embedded messages' attachments (opening the
    // attachment table first), saves the open tables, sets
    // PidTagMessageSize, saves the message's node and its folder's open
    // contents table, and moves the folder's unread count by the change of
    // the read flag (never below 0 nor past 0xFFFFFFFF).
    void save();

    // The message's tables, opened once; key_not_found<unsigned int> (0x671,
    // 0x692) when the message has no such sub-node.
    std::shared_ptr<table> attachmentTable();
    std::shared_ptr<table> recipientTable();
    // Makes a table the converter created the message's attachment table.
    void set_attachment_table(std::shared_ptr<table> attachments) { m_attachment_table = std::move(attachments); }

    const std::shared_ptr<pst_folder>& get_folder() const { return m_folder; }

    property_bag m_bag;
    std::vector<pending_embedded> m_pending_embedded;
    // The read state the message had when opened or last saved with a folder.
    bool m_read = false;

private:
    std::shared_ptr<table> open_subnode_table(std::shared_ptr<table>& cache, node_id nid);
    void complete_embedded(const pending_embedded& record);
    void update_unread_count();

    std::shared_ptr<table> m_attachment_table;
    std::shared_ptr<table> m_recipient_table;
    std::shared_ptr<pst_folder> m_folder;
};

}  // namespace pst
