#include "tests/pst/pst_test_helpers.h"
#include "tests/pst/byte_helpers.h"

#include "pst/fixed_prop.h"
#include "pst/message.h"
#include "pst/store_skeleton.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/memory_database.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using namespace pst;
using pst_test::le;
using pst_test::u16le;

namespace {

using bytes = std::vector<std::uint8_t>;

// A store with one message in its mail folder.
struct message_fixture {
    std::shared_ptr<memory_node_database> db = memory_node_database::create();
    store_skeleton store = create_store_skeleton(db);
    std::shared_ptr<pst_folder> folder = store.mail_folder;
    std::shared_ptr<message> msg = create_message_in_folder(folder);
    node_id nid = msg->m_bag.get_node().get_id();

    table_impl& contents() const { return **folder->get_contents_table(); }
    std::uint32_t contents_row() const { return contents().lookup_row(nid); }

    // Fresh objects over what the database holds.
    node fresh_message_node() const { return db->lookup_node(nid); }
    std::shared_ptr<table_impl> fresh_table(node_id table_nid) const { return open_table(db->lookup_node(table_nid)); }
    std::uint32_t fresh_unread_count() const {
        return property_bag(db->lookup_node(folder->get_id())).read_prop_4(0x36030003);
    }
    std::uint32_t fresh_hierarchy_unread_count() const {
        auto hierarchy = fresh_table(0x12D);
        return static_cast<std::uint32_t>(
            hierarchy->get_cell_value(hierarchy->lookup_row(folder->get_id()), 0x36030003));
    }
};

using cell = std::variant<std::monostate, std::uint64_t, bytes>;

}  // namespace

TEST(Message, WritesPropertiesWithTheirContentsTableCells) {
    message_fixture f;
    // An 8-bit string column, which the contents template does not have.
    f.contents().add_column(0x0E1D001E);

    const struct {
        prop_tag tag;
        prop_value value;
        std::optional<bytes> stored;
        cell in_table;
    } cases[] = {
        {0x0E060040, std::int64_t{0}, le(0x019DB1DED53E8000, 8), std::uint64_t{0x019DB1DED53E8000}},
        {0x00390040, std::int64_t{1}, le(0x019DB1DED5D71680, 8), std::uint64_t{0x019DB1DED5D71680}},
        {0x30080040, std::int64_t{-11644473600}, le(0, 8), std::uint64_t{0}},
        {0x00170003, std::int32_t{-1}, le(0xFFFFFFFF, 4), std::uint64_t{0xFFFFFFFF}},
        {0x0E170003, std::int32_t{0x1234}, le(0x1234, 4), std::uint64_t{0x1234}},
        {0x0057000B, true, bytes{1}, std::uint64_t{1}},
        {0x0058000B, false, bytes{0}, std::uint64_t{0}},
        {0x0037001F, std::wstring(L"Hello"), u16le("Hello"), u16le("Hello")},
        // The 8-bit cell holds the same bytes as the property.
        {0x0E1D001E, std::string("Hello"), bytes{'H', 'e', 'l', 'l', 'o'}, bytes{'H', 'e', 'l', 'l', 'o'}},
        {0x00710102, bytes{1, 2, 3}, bytes{1, 2, 3}, bytes{1, 2, 3}},
        // No column: the property alone.
        {0x3FDE0003, std::int32_t{65001}, le(65001, 4), {}},
        {0x1013001E, std::string("<p>"), bytes{'<', 'p', '>'}, {}},
        // Empty values write neither property nor cell.
        {0x0E04001F, std::wstring(), std::nullopt, {}},
        {0x0E3C0102, bytes{}, std::nullopt, {}},
        {0x0042001E, std::string(), std::nullopt, {}},
        // Types set_prop does not write.
        {0x00020002, std::int32_t{5}, std::nullopt, {}},
        {0x0E330014, std::int64_t{5}, std::nullopt, {}},
        // A multi-valued string is never mirrored: {"ab", "c"} is 18 bytes.
        {0x8000101F,
         std::vector<std::wstring>{L"ab", L"c"},
         bytes{2, 0, 0, 0, 12, 0, 0, 0, 16, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0},
         {}},
    };
    for (const auto& c : cases) {
        f.msg->set_prop(c.tag, c.value);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tag);
        ASSERT_EQ(f.msg->m_bag.prop_exists(c.tag), c.stored.has_value());
        if (c.stored) {
            EXPECT_EQ(f.msg->m_bag.get_prop_type(c.tag), c.tag & 0xFFFF);
            EXPECT_EQ(f.msg->m_bag.read_prop_bytes(c.tag), *c.stored);
        }
        const std::uint32_t row = f.contents_row();
        const bool has_cell = !std::holds_alternative<std::monostate>(c.in_table);
        ASSERT_EQ(f.contents().prop_exists(row, c.tag), has_cell);
        if (const auto* value = std::get_if<std::uint64_t>(&c.in_table)) {
            EXPECT_EQ(f.contents().get_cell_value(row, c.tag), *value);
        } else if (const auto* value = std::get_if<bytes>(&c.in_table)) {
            EXPECT_EQ(f.contents().read_cell(row, c.tag), *value);
        }
    }
    EXPECT_THROW(f.msg->set_prop(0x0037001F, std::int32_t{1}), std::invalid_argument);
    EXPECT_THROW(f.msg->set_prop(0x0E060040, std::int32_t{1}), std::invalid_argument);
}

TEST(Message, WritesNoCellWithoutARowOrAFolder) {
    message_fixture f;
    const std::size_t rows = f.contents().size();
    // A message of the folder that its contents table does not list.
    const node_id unlisted = f.db->alloc_nid(nid_type_normal_message);
    message outside(f.db->create_node(unlisted, f.folder->get_id()), f.folder);
    outside.set_prop(0x0037001F, std::wstring(L"not listed"));
    outside.set_prop(0x0E070003, std::int32_t{1});
    EXPECT_EQ(outside.m_bag.read_prop_bytes(0x0037001F), u16le("not listed"));
    EXPECT_EQ(f.contents().size(), rows);
    EXPECT_FALSE(f.contents().prop_exists(f.contents_row(), 0x0037001F));

    message embedded(f.db->create_node(f.db->alloc_nid(nid_type_normal_message), 0), nullptr);
    embedded.set_prop(0x0037001F, std::wstring(L"embedded"));
    EXPECT_EQ(embedded.m_bag.read_prop_bytes(0x0037001F), u16le("embedded"));
}

TEST(Message, OpensItsTablesOnceAndNeedsThemWhereItUsesThem) {
    message_fixture f;
    auto recipients = f.msg->recipientTable();
    EXPECT_EQ(f.msg->recipientTable(), recipients);
    EXPECT_EQ((*recipients)->get_node().get_id(), 0x692u);
    try {
        f.msg->attachmentTable();
        ADD_FAILURE() << "a message without attachment table opened one";
    } catch (const key_not_found<unsigned int>& e) {
        EXPECT_EQ(e.get_key(), 0x671u);
    }
    // Pending embedded messages need the attachment table: without one the
    // save is refused before anything is written.
    f.msg->m_pending_embedded.push_back({f.db->alloc_nid(nid_type_attachment), nullptr});
    try {
        f.msg->save();
        ADD_FAILURE() << "a pending embedded message was saved without attachment table";
    } catch (const key_not_found<unsigned int>& e) {
        EXPECT_EQ(e.get_key(), 0x671u);
    }
}

// Everything a save writes, read back through objects made afresh from the
// database: the message node, its tables, the folder, the root's row of it.
TEST(Message, SavesWhatItWroteForFreshObjectsToRead) {
    message_fixture f;
    f.folder->set_unread_count(3);
    f.msg->set_prop(0x0037001F, std::wstring(L"Subject line"));
    f.msg->set_prop(0x0E070003, std::int32_t{1});
    table_impl& recipients = **f.msg->recipientTable();
    const std::uint32_t row = recipients.add_row(1);
    recipients.write_cell(row, 0x3001001F, u16le("Ann"));
    recipients.set_cell_value(row, 0x0C150003, 1);
    f.msg->save();
    f.msg->save();  // a second save changes nothing further
    EXPECT_TRUE(f.msg->m_read);

    node n = f.fresh_message_node();
    property_bag bag(n);
    EXPECT_EQ(bag.read_prop_bytes(0x0037001F), u16le("Subject line"));
    EXPECT_EQ(bag.read_prop_4(0x0E070003), 1u);
    EXPECT_EQ(bag.read_prop_4(0x0E080003), n->total_size());
    auto stored_recipients = open_table(n->lookup_subnode(0x692));
    ASSERT_EQ(stored_recipients->size(), 1u);
    EXPECT_EQ(stored_recipients->read_cell(0, 0x3001001F), u16le("Ann"));
    EXPECT_EQ(stored_recipients->get_cell_value(0, 0x0C150003), 1u);

    // The mirrored cells reached the database with the folder's contents table.
    auto contents = f.fresh_table(contents_table_nid(f.folder->get_id()));
    const std::uint32_t listed = contents->lookup_row(f.nid);
    EXPECT_EQ(contents->read_cell(listed, 0x0037001F), u16le("Subject line"));
    EXPECT_EQ(contents->get_cell_value(listed, 0x0E070003), 1u);
    EXPECT_EQ(contents->get_cell_value(listed, 0x0E080003), n->total_size());

    EXPECT_EQ(f.fresh_unread_count(), 2u);
    EXPECT_EQ(f.fresh_hierarchy_unread_count(), 2u);
    EXPECT_EQ(f.fresh_table(0x692)->size(), 0u) << "the template stays empty";
}

TEST(Message, MovesTheUnreadCountByTheChangeOfItsReadFlag) {
    const std::optional<std::uint32_t> none;
    const struct {
        std::optional<std::uint32_t> opened;
        std::optional<std::uint32_t> saved;
        std::uint32_t before;
        std::uint32_t after;
    } cases[] = {
        {1, 1, 5, 5},
        {1, 0, 5, 6},
        {3, 2, 5, 6},
        {none, 1, 5, 4},
        {none, none, 5, 5},
        {0, 1, 1, 0},
        {none, 1, 0, 0},  // never below 0
        {1, 0, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.opened.value_or(99) << " -> " << c.saved.value_or(99) << " with "
                                        << c.before);
        message_fixture f;
        if (c.opened) {
            write_fixed_prop(f.msg->m_bag, 0x0E070003, *c.opened);
            f.msg->m_bag.get_node().save();
        }
        f.folder->set_unread_count(c.before);
        EXPECT_EQ(f.fresh_unread_count(), c.before);

        auto reopened = std::make_shared<message>(f.fresh_message_node(), f.folder);
        EXPECT_EQ(reopened->m_read, c.opened.value_or(0) % 2 == 1);
        if (c.saved) {
            reopened->set_prop(0x0E070003, static_cast<std::int32_t>(*c.saved));
        }
        reopened->save();
        EXPECT_EQ(f.folder->get_bag().read_prop_4(0x36030003), c.after);
        EXPECT_EQ(f.fresh_unread_count(), c.after);
        EXPECT_EQ(f.fresh_hierarchy_unread_count(), c.after);
        const std::optional<std::uint32_t> flags = c.saved ? c.saved : c.opened;
        EXPECT_EQ(reopened->m_read, flags.value_or(0) % 2 == 1);
    }
}

TEST(Message, LeavesTheReadStateAloneWithoutAFolder) {
    message_fixture f;
    const std::uint32_t unread = f.fresh_unread_count();
    auto embedded = std::make_shared<message>(f.db->create_node(f.db->alloc_nid(4), 0), nullptr);
    embedded->set_prop(0x0E070003, std::int32_t{1});
    embedded->save();
    EXPECT_FALSE(embedded->m_read);
    EXPECT_EQ(f.fresh_unread_count(), unread);
}

// The attachment of an embedded message, completed by the parent's save:
// the embedded message totals 500 bytes, the attachment's own properties 40.
TEST(Message, CompletesPendingEmbeddedMessagesOpeningTheAttachmentTableFirst) {
    message_fixture f;
    node_impl& message_node = f.msg->m_bag.get_node();

    // The attachment table, copied from the template as the converter does.
    node attachments = message_node.create_subnode(0x671);
    attachments->share_blocks_from(*f.db->lookup_node(0x671));
    message_node.save_subnode(attachments.get_impl());

    const node_id attachment_nid = f.db->alloc_nid(nid_type_attachment);
    property_bag attachment(message_node.create_subnode(attachment_nid));
    attachment.write_prop_string(0x3704001F, L"0123456789abcdef");  // 32 bytes
    write_fixed_prop(attachment, 0x37050003, 5);                    // 4
    write_fixed_prop(attachment, 0x0E200003, 0);                    // 4

    auto embedded = std::make_shared<message>(
        attachment.get_node().create_subnode(f.db->alloc_nid(nid_type_normal_message)), nullptr);
    node_impl& embedded_node = embedded->m_bag.get_node();
    node filler = embedded_node.create_subnode(f.db->alloc_nid(nid_type_ltp));
    pst_test::write_all(*filler, pst_test::pattern(500 - embedded_node.size()));
    embedded_node.save_subnode(filler.get_impl());
    embedded_node.save();
    ASSERT_EQ(embedded_node.total_size(), 500u);

    // The attachment's row, written through a table of its own: the
    // message has not opened its attachment table.
    {
        auto rows = open_table(message_node.lookup_subnode(0x671));
        rows->add_row(attachment_nid);
        rows->save();
    }
    f.msg->m_pending_embedded.push_back({attachment_nid, embedded});
    f.msg->save();

    node stored = f.fresh_message_node();
    property_bag stored_attachment(stored->lookup_subnode(attachment_nid));
    EXPECT_EQ(stored_attachment.read_prop_bytes(0x3701000D),
              (bytes{static_cast<std::uint8_t>(embedded_node.get_id()),
                     static_cast<std::uint8_t>(embedded_node.get_id() >> 8),
                     static_cast<std::uint8_t>(embedded_node.get_id() >> 16),
                     static_cast<std::uint8_t>(embedded_node.get_id() >> 24), 0xF4, 0x01, 0, 0}));
    EXPECT_EQ(stored_attachment.read_prop_4(0x0E200003), 540u);
    auto stored_rows = open_table(stored->lookup_subnode(0x671));
    EXPECT_EQ(stored_rows->get_cell_value(stored_rows->lookup_row(attachment_nid), 0x0E200003), 540u);
    EXPECT_EQ(f.fresh_table(0x671)->size(), 0u) << "the template stays empty";

    // Records stay in the list; a second save gives the same sizes.
    f.msg->save();
    EXPECT_EQ(property_bag(f.fresh_message_node()->lookup_subnode(attachment_nid)).read_prop_4(0x0E200003), 540u);
}

TEST(Message, TwoMessagesFromOneTemplateChangeIndependently) {
    message_fixture f;
    auto second = create_message_in_folder(f.folder);
    const struct {
        std::shared_ptr<message> msg;
        std::vector<std::string> names;
    } messages[] = {{f.msg, {"Ann"}}, {second, {"Bob", "Cy"}}};
    for (const auto& m : messages) {
        table_impl& recipients = **m.msg->recipientTable();
        for (const auto& name : m.names) {
            const std::uint32_t row = recipients.add_row(static_cast<std::uint32_t>(recipients.size() + 1));
            recipients.write_cell(row, 0x3001001F, u16le(name));
        }
        m.msg->save();
    }
    for (const auto& m : messages) {
        auto stored = open_table(f.db->lookup_node(m.msg->m_bag.get_node().get_id())->lookup_subnode(0x692));
        ASSERT_EQ(stored->size(), m.names.size());
        for (std::uint32_t row = 0; row < m.names.size(); ++row) {
            EXPECT_EQ(stored->read_cell(row, 0x3001001F), u16le(m.names[row]));
        }
    }
    auto template_table = f.fresh_table(0x692);
    EXPECT_EQ(template_table->size(), 0u);
}
