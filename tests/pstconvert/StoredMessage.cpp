#include "tests/pstconvert/StoredMessage.h"

#include "engine/pstconvert/CkEmailToPSTMessageConverter.h"
#include "platform/mimekit/CkEmail.h"
#include "util/TextConversion.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pstconverttest {

std::string crlfLines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::string base64Lines(const bytes& data) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::uint32_t b0 = data[i];
        const std::uint32_t b1 = i + 1 < data.size() ? data[i + 1] : 0;
        const std::uint32_t b2 = i + 2 < data.size() ? data[i + 2] : 0;
        const std::uint32_t v = (b0 << 16) | (b1 << 8) | b2;
        encoded += alphabet[(v >> 18) & 63];
        encoded += alphabet[(v >> 12) & 63];
        encoded += i + 1 < data.size() ? alphabet[(v >> 6) & 63] : '=';
        encoded += i + 2 < data.size() ? alphabet[v & 63] : '=';
    }
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); i += 76) {
        out += encoded.substr(i, 76);
        out += "\r\n";
    }
    return out;
}

pst::node_id ConversionStore::convert(const std::string& mime) {
    CkEmail email;
    email.put_Utf8(true);
    if (!email.SetFromMimeText(mime.data(), mime.size())) {
        throw std::runtime_error("fixture message does not parse");
    }
    auto msg = newMessage();
    QuorvelMIMEEngineCommon::CkEmailToPSTMessageConverter converter(&file);
    EXPECT_EQ(converter.convertEmail(&email, msg), 0);
    msg->save();
    return msg->m_bag.get_node().get_id();
}

StoredMessage::StoredMessage(pst::node n) : m_node(n), m_props(n) {}

StoredMessage::StoredMessage(const std::shared_ptr<pst::node_database>& db, pst::node_id nid)
    : StoredMessage(db->lookup_node(nid)) {}

std::wstring StoredMessage::text(pst::prop_tag tag) const {
    const bytes value = m_props.read_prop_bytes(tag);
    return QuorvelMIMEEngineCommon::bytes_to_wstring(value.data(), value.size());
}

std::shared_ptr<pst::table_impl> StoredMessage::recipients() const {
    return pst::open_table(m_node->lookup_subnode(pst::nid_recipient_table));
}

std::shared_ptr<pst::table_impl> StoredMessage::attachments() const {
    return pst::open_table(m_node->lookup_subnode(pst::nid_attachment_table));
}

pst::node StoredMessage::attachment(std::uint32_t row) const {
    return m_node->lookup_subnode(attachments()->get_row_id(row));
}

StoredMessage StoredMessage::embedded(std::uint32_t row) const {
    const pst::node holder = attachment(row);
    const bytes object = pst::property_bag(holder).read_prop_bytes(pst::tag_attach_data_object);
    if (object.size() != 8) {
        throw std::runtime_error("PidTagAttachDataObject is not 8 bytes");
    }
    const pst::node_id nid = static_cast<pst::node_id>(object[0]) | (static_cast<pst::node_id>(object[1]) << 8) |
                             (static_cast<pst::node_id>(object[2]) << 16) |
                             (static_cast<pst::node_id>(object[3]) << 24);
    return StoredMessage(holder->lookup_subnode(nid));
}

std::wstring cellText(const pst::table_impl& table, std::uint32_t row, pst::prop_tag tag) {
    const bytes value = table.read_cell(row, tag);
    return QuorvelMIMEEngineCommon::bytes_to_wstring(value.data(), value.size());
}

}  // namespace pstconverttest
