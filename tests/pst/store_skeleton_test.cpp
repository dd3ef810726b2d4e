#include "tests/pst/byte_helpers.h"

#include "pst/name_id_map.h"
#include "pst/store_skeleton.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/memory_database.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace pst;
using pst_test::u16le;

namespace {

using tags = std::vector<std::uint32_t>;

// The template columns of the PST format, with the row id and row version
// every table holds.
const tags recipient_columns = {0x0C150003, 0x0E0F000B, 0x0FF90102, 0x0FFE0003, 0x0FFF0102, 0x3001001F, 0x3002001F,
                                0x3003001F, 0x300B0102, 0x39000003, 0x39FF001F, 0x3A40000B, 0x67F20003, 0x67F30003};
const tags attachment_columns = {0x0E200003, 0x3704001F, 0x37050003, 0x370B0003, 0x67F20003, 0x67F30003};
const tags hierarchy_columns = {0x0E300003, 0x0E330014, 0x0E340102, 0x0E380003, 0x3001001F, 0x36020003, 0x36030003,
                                0x360A000B, 0x3613001F, 0x66350003, 0x66360003, 0x67F20003, 0x67F30003};
const tags contents_columns = {0x00170003, 0x001A001F, 0x00360003, 0x0037001F, 0x00390040, 0x0042001F, 0x0057000B,
                               0x0058000B, 0x0070001F, 0x00710102, 0x0E03001F, 0x0E04001F, 0x0E060040, 0x0E070003,
                               0x0E080003, 0x0E170003, 0x0E300003, 0x0E330014, 0x0E340102, 0x0E380003, 0x0E3C0102,
                               0x0E3D0102, 0x10970003, 0x30080040, 0x65C60003, 0x67F20003, 0x67F30003};

struct skeleton_fixture {
    std::shared_ptr<memory_node_database> db = memory_node_database::create();
    store_skeleton store = create_store_skeleton(db);

    std::shared_ptr<table_impl> fresh_table(node_id nid) const { return open_table(db->lookup_node(nid)); }
    property_bag fresh_bag(node_id nid) const { return property_bag(db->lookup_node(nid)); }
};

}  // namespace

TEST(StoreSkeleton, HoldsTheNameMapWithEmptyStreams) {
    skeleton_fixture f;
    property_bag map = f.fresh_bag(0x61);
    EXPECT_EQ(map.get_prop_list(), (tags{0x00010003, 0x00020102, 0x00030102, 0x00040102}));
    EXPECT_EQ(map.read_prop_4(0x00010003), 251u);
    for (const prop_tag stream : {0x00020102u, 0x00030102u, 0x00040102u}) {
        EXPECT_EQ(map.size(stream), 0u);
    }
    EXPECT_EQ(name_id_map(f.db->lookup_node(0x61)).get_bucket_count(), 251u);
}

TEST(StoreSkeleton, HoldsEmptyRecipientAndAttachmentTemplates) {
    skeleton_fixture f;
    const struct {
        node_id nid;
        const tags& columns;
    } templates[] = {{0x692, recipient_columns}, {0x671, attachment_columns}};
    for (const auto& t : templates) {
        auto table = f.fresh_table(t.nid);
        EXPECT_EQ(table->size(), 0u);
        EXPECT_EQ(table->get_prop_list(), t.columns);
        // Unicode form: 4-byte row positions.
        using unicode_table = basic_table<std::uint32_t, std::uint64_t>;
        EXPECT_NE(dynamic_cast<unicode_table*>(table.get()), nullptr);
        EXPECT_EQ(f.db->nbt_entry(t.nid)->parent_nid, 0u);
    }
    // The cells the converter writes without asking first.
    auto recipients = f.fresh_table(0x692);
    for (const std::uint32_t tag : {0x3001001Fu, 0x0C150003u, 0x3003001Fu, 0x3002001Fu, 0x0FFF0102u}) {
        EXPECT_TRUE(recipients->column_exists(tag)) << std::hex << tag;
    }
    auto attachments = f.fresh_table(0x671);
    for (const std::uint32_t tag : {0x37050003u, 0x370B0003u, 0x0E200003u, 0x3704001Fu}) {
        EXPECT_TRUE(attachments->column_exists(tag)) << std::hex << tag;
    }
}

TEST(StoreSkeleton, HoldsARootFolderWithOneMailFolder) {
    skeleton_fixture f;
    const node_id mail = f.store.mail_folder->get_id();
    EXPECT_EQ(f.store.root->get_id(), 0x122u);
    EXPECT_EQ(get_nid_type(mail), 0x02u);
    EXPECT_EQ(f.store.mail_folder->get_parent(), f.store.root);
    EXPECT_EQ(f.db->nbt_entry(0x122)->parent_nid, 0x122u) << "the root folder is its own parent";
    EXPECT_EQ(f.db->nbt_entry(mail)->parent_nid, 0x122u);

    const struct {
        node_id nid;
        std::vector<std::uint8_t> name;
        std::uint32_t subfolders;
        std::size_t hierarchy_rows;
    } folders[] = {{0x122, {}, 1, 1}, {mail, u16le("Inbox"), 0, 0}};
    for (const auto& folder : folders) {
        property_bag bag = f.fresh_bag(folder.nid);
        EXPECT_EQ(bag.get_prop_list(), (tags{0x3001001F, 0x36020003, 0x36030003, 0x360A000B}));
        EXPECT_EQ(bag.read_prop_bytes(0x3001001F), folder.name);
        EXPECT_EQ(bag.read_prop_4(0x36020003), 0u);
        EXPECT_EQ(bag.read_prop_4(0x36030003), 0u);
        EXPECT_EQ(bag.read_prop_1(0x360A000B), folder.subfolders);

        auto hierarchy = f.fresh_table((folder.nid & ~0x1Fu) | 0x0D);
        EXPECT_EQ(hierarchy->get_prop_list(), hierarchy_columns);
        EXPECT_EQ(hierarchy->size(), folder.hierarchy_rows);
        auto contents = f.fresh_table((folder.nid & ~0x1Fu) | 0x0E);
        EXPECT_EQ(contents->get_prop_list(), contents_columns);
        EXPECT_EQ(contents->size(), 0u);
    }

    auto root_hierarchy = f.fresh_table(0x12D);
    const std::uint32_t row = root_hierarchy->lookup_row(mail);
    EXPECT_EQ(root_hierarchy->get_row_id(row), mail);
    EXPECT_EQ(root_hierarchy->read_cell(row, 0x3001001F), u16le("Inbox"));
    EXPECT_EQ(root_hierarchy->get_cell_value(row, 0x36020003), 0u);
    EXPECT_EQ(root_hierarchy->get_cell_value(row, 0x36030003), 0u);
    EXPECT_EQ(root_hierarchy->get_cell_value(row, 0x360A000B), 0u);
}

TEST(StoreSkeleton, IsMadeOnceInADatabase) {
    skeleton_fixture f;
    EXPECT_THROW(create_store_skeleton(f.db), duplicate_key<unsigned int>);
    EXPECT_THROW(create_store_skeleton(nullptr), std::invalid_argument);
}

TEST(MessageInFolder, GetsANodeARecipientTableAndAContentsRow) {
    skeleton_fixture f;
    const auto& folder = f.store.mail_folder;
    auto first = create_message_in_folder(folder);
    auto second = create_message_in_folder(folder);
    const node_id nids[] = {first->m_bag.get_node().get_id(), second->m_bag.get_node().get_id()};
    EXPECT_NE(nids[0], nids[1]);
    EXPECT_EQ(first->get_folder(), folder);

    node recipient_template = f.db->lookup_node(0x692);
    auto contents = f.fresh_table((folder->get_id() & ~0x1Fu) | 0x0E);
    EXPECT_EQ(contents->size(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i) {
        const node_id nid = nids[i];
        EXPECT_EQ(get_nid_type(nid), 0x04u);
        EXPECT_EQ(f.db->nbt_entry(nid)->parent_nid, folder->get_id());
        node n = f.db->lookup_node(nid);
        EXPECT_TRUE(property_bag(n).get_prop_list().empty());
        // The recipient table starts as the template's own blocks.
        node recipients = n->lookup_subnode(0x692);
        EXPECT_EQ(recipients->get_data_id(), recipient_template->get_data_id());
        EXPECT_EQ(open_table(recipients)->size(), 0u);
        EXPECT_THROW(n->lookup_subnode(0x671), key_not_found<unsigned int>);
        EXPECT_EQ(contents->get_row_id(contents->lookup_row(nid)), nid);
    }

    // Both count, and both are unread: neither has PidTagMessageFlags yet.
    auto root_hierarchy = f.fresh_table(0x12D);
    for (const prop_tag count : {0x36020003u, 0x36030003u}) {
        EXPECT_EQ(f.fresh_bag(folder->get_id()).read_prop_4(count), 2u);
        EXPECT_EQ(root_hierarchy->get_cell_value(root_hierarchy->lookup_row(folder->get_id()), count), 2u);
    }
    EXPECT_THROW(create_message_in_folder(nullptr), std::invalid_argument);
}
