#pragma once

// Helpers of the e-mail conversion tests: a store to convert into, messages
// built line by line, and a read-back of a saved message through fresh
// objects over what the database holds (never the objects that wrote it).

#include "pst/message.h"
#include "pst/pst_file.h"
#include "pst/store_skeleton.h"
#include "pst/ltp/property_bag.h"
#include "pst/ltp/table.h"
#include "pst/ndb/memory_database.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pstconverttest {

using bytes = std::vector<std::uint8_t>;

// The lines joined, each followed by CR LF.
std::string crlfLines(std::initializer_list<std::string> lines);

// Standard base64 with lines of 76 characters, each followed by CR LF.
std::string base64Lines(const bytes& data);

// A skeleton store with its PST file.
struct ConversionStore {
    std::shared_ptr<pst::memory_node_database> db = pst::memory_node_database::create();
    pst::store_skeleton store = pst::create_store_skeleton(db);
    pst::pst_file file{db};

    // A new message of the mail folder.
    std::shared_ptr<pst::message> newMessage() { return pst::create_message_in_folder(store.mail_folder); }
    // Parses the MIME text, converts it into a new message and saves the
    // message; returns its node id.
    pst::node_id convert(const std::string& mime);
};

// A message read back from its node.
class StoredMessage {
public:
    explicit StoredMessage(pst::node n);
    // The top-level message of that id, read from the database.
    StoredMessage(const std::shared_ptr<pst::node_database>& db, pst::node_id nid);

    bool has(pst::prop_tag tag) const { return m_props.prop_exists(tag); }
    std::uint32_t u32(pst::prop_tag tag) const { return m_props.read_prop_4(tag); }
    bytes raw(pst::prop_tag tag) const { return m_props.read_prop_bytes(tag); }
    // A UTF-16LE property as wide text.
    std::wstring text(pst::prop_tag tag) const;
    // Every property tag with its stored type.
    std::vector<pst::prop_tag> tags() const { return m_props.get_prop_list(); }

    std::shared_ptr<pst::table_impl> recipients() const;
    std::shared_ptr<pst::table_impl> attachments() const;
    // The attachment of row `row` of the attachment table.
    pst::node attachment(std::uint32_t row) const;
    // The embedded message of attachment row `row` (method 5), found through
    // its PidTagAttachDataObject.
    StoredMessage embedded(std::uint32_t row) const;

    const pst::node& node() const { return m_node; }

private:
    pst::node m_node;
    pst::property_bag m_props;
};

// A UTF-16LE cell as wide text.
std::wstring cellText(const pst::table_impl& table, std::uint32_t row, pst::prop_tag tag);

}  // namespace pstconverttest
