#include "tests/pst/ltp_test_support.h"

#include "pst/ndb/node_database.h"
#include "pst/ltp/property_bag.h"
#include "pst/ltp/table.h"
#include "pst/ltp/table_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

using namespace pst;
using ltp_test::bytes_of;
using ltp_test::database_fixture;
using ltp_test::item_bytes;
using ltp_test::le;

namespace {

using unicode_table = basic_table<std::uint32_t, std::uint64_t>;
using ansi_table = basic_table<std::uint16_t, std::uint32_t>;

constexpr std::uint32_t tag_time = 0x30070040;   // 8-byte cell
constexpr std::uint32_t tag_short = 0x00170002;  // 2-byte cell
constexpr std::uint32_t tag_flag = 0x0E1B000B;   // 1-byte cell
constexpr std::uint32_t tag_name = 0x3001001F;   // 4-byte HNID cell
constexpr std::uint32_t tag_name8 = 0x3002001E;  // 4-byte HNID cell, 8-bit string
constexpr std::uint32_t tag_blob = 0x0FFF0102;   // 4-byte HNID cell

struct table_fixture : database_fixture {
    std::shared_ptr<table_impl> t;

    explicit table_fixture(const std::vector<std::uint32_t>& columns = {})
        : t(create_empty_table(fresh_node(), columns)) {}

    // The heap of the table's node, for looking at its raw items.
    std::shared_ptr<heap_impl> heap() const { return std::make_shared<heap_impl>(t->get_node().shared_from_this()); }
    std::vector<std::uint8_t> tcinfo() const {
        auto h = heap();
        return item_bytes(*h, heap_user_root(*h));
    }
    void write_tcinfo(const std::vector<std::uint8_t>& bytes) const {
        auto h = heap();
        const heap_id root = h->resize_item(heap_user_root(*h), bytes.size());
        set_heap_user_root(*h, root);
        h->write_item(root, bytes, 0);
    }
    unicode_table& impl() const { return dynamic_cast<unicode_table&>(*t); }
    std::shared_ptr<table_impl> reopen() {
        t->save();
        return open_table(fresh_node());
    }
};

void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::vector<std::uint8_t> node_bytes(node_impl& n) {
    std::vector<std::uint8_t> bytes(n.size());
    if (!bytes.empty()) {
        n.read(bytes, 0);
    }
    return bytes;
}

template <typename E, typename F>
void expect_error(F&& f, const char* text) {
    try {
        f();
        ADD_FAILURE() << "no error, expected " << text;
    } catch (const E& e) {
        EXPECT_STREQ(e.what(), text);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The empty table and reading

TEST(TableBuilder, EmptyTableHasTheTwoRowColumnsAndAnEmptyRowIndex) {
    table_fixture f;
    auto heap = f.heap();
    const auto header = node_impl::read_value<disk::heap_first_header>(f.t->get_node().ensure_data_tree(), 0);
    EXPECT_EQ(header.client_signature, 0x7C);
    const auto tcinfo = f.tcinfo();
    const std::uint32_t row_index = le(tcinfo, 10, 4);
    EXPECT_EQ(item_bytes(*heap, row_index), (std::vector<std::uint8_t>{0xB5, 4, 4, 0, 0, 0, 0, 0}));
    std::vector<std::uint8_t> expected = {0x7C, 2, 8, 0, 8,    0,    8,    0,    9, 0,    0,    0,    0,
                                          0,    0, 0, 0, 0,    0,    0,    0,    0, 0x03, 0x00, 0xF2, 0x67,
                                          0,    0, 4, 0, 0x03, 0x00, 0xF3, 0x67, 4, 0,    4,    1};
    put_u32(expected, 10, row_index);
    EXPECT_EQ(tcinfo, expected);
    EXPECT_NE(dynamic_cast<unicode_table*>(f.t.get()), nullptr);
    EXPECT_EQ(f.t->size(), 0u);
    EXPECT_EQ(f.t->get_prop_list(), (std::vector<std::uint32_t>{tag_ltp_row_id, tag_ltp_row_ver}));

    auto again = f.reopen();
    EXPECT_EQ(again->size(), 0u);
    EXPECT_THROW(again->get_row_id(0), std::out_of_range);
    EXPECT_THROW(create_empty_table(f.fresh_node()), std::invalid_argument);
}

// A table context assembled byte by byte in the layout of the format: heap
// header, row index (BTH of TCROWID), TCINFO, a heap-held row matrix of two
// rows, a string value.
TEST(TableRead, ReadsATableContextLaidOutByHand) {
    database_fixture f;
    node n = f.fresh_node();
    const std::vector<std::uint8_t> data = {
        // HNHDR: ibHnpm 0x8C, EC, 7C, hidUserRoot 0x60
        0x8C, 0x00, 0xEC, 0x7C, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        // 0x20 (12): BTHHEADER B5, key 4, entry 4, levels 0, hidRoot 0x40
        0xB5, 0x04, 0x04, 0x00, 0x40, 0x00, 0x00, 0x00,
        // 0x40 (20): TCROWID {row id, row index}
        0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
        // 0x60 (36): TCINFO 7C, 5 columns, rgib 16 16 17 18, hidRowIndex 0x20, hnidRows 0x80, hidIndex 0
        0x7C, 0x05, 0x10, 0x00, 0x10, 0x00, 0x11, 0x00, 0x12, 0x00, 0x20, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x17, 0x0E, 0x08, 0x00, 0x04, 0x02,  // 0x0E170003 ib 8 cb 4 bit 2
        0x0B, 0x00, 0x1B, 0x0E, 0x10, 0x00, 0x01, 0x04,                          // 0x0E1B000B ib 16 cb 1 bit 4
        0x1F, 0x00, 0x01, 0x30, 0x0C, 0x00, 0x04, 0x03,                          // 0x3001001F ib 12 cb 4 bit 3
        0x03, 0x00, 0xF2, 0x67, 0x00, 0x00, 0x04, 0x00,                          // row id
        0x03, 0x00, 0xF3, 0x67, 0x04, 0x00, 0x04, 0x01,                          // row version
        // 0x80 (98): two rows of 18 bytes
        0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0xA0, 0x00, 0x00, 0x00, 0x01, 0xF8,
        0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55, 0x01, 0xE0,
        // 0xA0 (134): "Hey"
        0x48, 0x00, 0x65, 0x00, 0x79, 0x00,
        // HNPAGEMAP at 140: cAlloc 5, cFree 0, 12 20 36 98 134 140
        0x05, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x14, 0x00, 0x24, 0x00, 0x62, 0x00, 0x86, 0x00, 0x8C, 0x00};
    ASSERT_EQ(data.size(), 156u);
    n->resize(data.size());
    n->write(data, 0);
    n->save();

    auto t = open_table(f.fresh_node());
    EXPECT_NE(dynamic_cast<unicode_table*>(t.get()), nullptr);
    EXPECT_EQ(t->size(), 2u);
    EXPECT_EQ(t->get_prop_list(),
              (std::vector<std::uint32_t>{0x0E170003, 0x0E1B000B, 0x3001001F, tag_ltp_row_id, tag_ltp_row_ver}));
    EXPECT_EQ(t->lookup_row(0x2000), 1u);
    EXPECT_EQ(t->get_row_id(1), 0x2000u);
    EXPECT_EQ(t->get_cell_value(0, 0x0E170003), 5u);
    EXPECT_EQ(t->get_cell_value(1, 0x0E170003), 7u);
    EXPECT_EQ(t->get_cell_value(0, 0x0E1B000B), 1u);
    EXPECT_EQ(t->read_cell(0, 0x3001001F), (std::vector<std::uint8_t>{0x48, 0, 0x65, 0, 0x79, 0}));
    EXPECT_EQ(t->cell_size(0, 0x3001001F), 6u);
    // Row 1's string and flag have no value, whatever their bytes say.
    EXPECT_FALSE(t->prop_exists(1, 0x3001001F));
    EXPECT_THROW(t->get_cell_value(1, 0x0E1B000B), key_not_found<std::uint32_t>);
    EXPECT_THROW(t->read_cell(1, 0x3001001F), key_not_found<std::uint32_t>);
    EXPECT_THROW(t->lookup_row(0x3000), key_not_found<std::uint32_t>);
}

TEST(TableRead, ColumnsListedInTagOrderAndExistenceChecks) {
    table_fixture f({tag_name, 0x0C150003});
    EXPECT_EQ(f.t->get_prop_list(),
              (std::vector<std::uint32_t>{0x0C150003, tag_name, tag_ltp_row_id, tag_ltp_row_ver}));
    EXPECT_EQ(f.t->get_prop_type(tag_name), 0x001F);
    EXPECT_THROW(f.t->get_prop_type(0x3001001E), key_not_found<std::uint32_t>);
    for (std::uint32_t id = 1; id <= 3; ++id) {
        f.t->add_row(id);
    }
    EXPECT_FALSE(f.t->prop_exists(1000, 0x12340003));
    expect_error<std::out_of_range>([&] { f.t->prop_exists(1000, tag_name); }, "row >= size()");
    // Two columns with one property id and two types are two columns.
    f.t->add_column(0x3001001E);
    EXPECT_TRUE(f.t->column_exists(0x3001001E));
    EXPECT_TRUE(f.t->column_exists(tag_name));
    EXPECT_FALSE(f.t->column_exists(0x30010102));
}

TEST(TableOpen, RefusedNodesAndCorruptDescriptions) {
    // Node 0x730 is refused before anything is read.
    {
        database_fixture f;
        f.db->create_node(0x730, 0);
        expect_error<not_implemented>([&] { open_table(f.db->lookup_node(0x730)); }, "gust table");
    }
    // A property context is not a table.
    {
        database_fixture f;
        property_bag bag(f.fresh_node());
        bag.get_node().save();
        try {
            open_table(f.fresh_node());
            FAIL() << "no error";
        } catch (const sig_mismatch& e) {
            EXPECT_STREQ(e.what(), "invalid client_sig");
        }
    }
    struct corrupt_case {
        const char* name;
        std::size_t offset;
        std::uint8_t byte;
        const char* text;
    };
    // TCINFO of the empty table with one column more: 7C 03 ...
    for (const corrupt_case& c :
         {corrupt_case{"bType", 0, 0x7B, "heap_sig_tc expected"},
          corrupt_case{"cCols beyond the descriptors", 1, 6, "TCINFO shorter than its column descriptors"},
          corrupt_case{"row size 0", 8, 0, "TCINFO row size 0"},
          // A row must fit a page of the row matrix: 0x200D = 8205 bytes.
          corrupt_case{"row larger than a page", 9, 0x20, "TCINFO row size larger than a page"},
          // TCI_4b 0x010C and TCI_2b 0x010C past the 13-byte row.
          corrupt_case{"4-byte cells past the row", 3, 0x01, "TCINFO cells end past the row size"},
          corrupt_case{"2-byte cells past the row", 5, 0x01, "TCINFO cells end past the row size"}}) {
        table_fixture f({tag_name});
        auto tcinfo = f.tcinfo();
        tcinfo[c.offset] = c.byte;
        if (c.offset == 8) {
            tcinfo[9] = 0;
        }
        f.write_tcinfo(tcinfo);
        f.t->get_node().save();
        try {
            open_table(f.fresh_node());
            ADD_FAILURE() << c.name;
        } catch (const sig_mismatch& e) {
            EXPECT_STREQ(e.what(), c.text) << c.name;
            EXPECT_EQ(e.get_actual(), 0x7Bu);
            EXPECT_EQ(e.get_expected(), 0x7Cu);
            EXPECT_EQ(e.get_id(), f.nid);
        } catch (const database_corrupt& e) {
            EXPECT_STREQ(e.what(), c.text) << c.name;
        }
    }
    // A TCINFO cut short of its header.
    {
        table_fixture f;
        f.write_tcinfo({0x7C, 0, 8, 0});
        f.t->get_node().save();
        EXPECT_THROW(open_table(f.fresh_node()), database_corrupt);
    }
}

TEST(TableOpen, RowIndexEntrySizeChoosesTheForm) {
    struct form_case {
        std::uint8_t entry_size;
        bool unicode;
        const char* error;
    };
    for (const form_case& c :
         {form_case{4, true, nullptr}, form_case{2, false, nullptr}, form_case{3, false, "invalid entry size"}}) {
        table_fixture f;
        auto heap = f.heap();
        const heap_id header = le(f.tcinfo(), 10, 4);
        heap->write_item(header, {0xB5, 4, c.entry_size, 0, 0, 0, 0, 0}, 0);
        f.t->get_node().save();
        if (c.error) {
            expect_error<std::logic_error>([&] { open_table(f.fresh_node()); }, c.error);
            continue;
        }
        auto t = open_table(f.fresh_node());
        EXPECT_EQ(dynamic_cast<unicode_table*>(t.get()) != nullptr, c.unicode);
        EXPECT_EQ(dynamic_cast<ansi_table*>(t.get()) != nullptr, !c.unicode);
    }
}

TEST(TableOpen, DescriptorDetails) {
    table_fixture f({tag_name});
    f.t->add_row(1);
    f.t->write_cell(0, tag_name, {'a', 0});
    auto tcinfo = f.tcinfo();
    // The column 0x3001001F is described first (tags ascend); give the row
    // version's descriptor the same tag with width 3: the later one wins.
    ASSERT_EQ(le(tcinfo, 22, 4), tag_name);
    put_u32(tcinfo, 22 + 16, tag_name);
    tcinfo[22 + 16 + 6] = 3;
    f.write_tcinfo(tcinfo);
    f.t->get_node().save();
    auto t = open_table(f.fresh_node());
    EXPECT_EQ(t->get_prop_list(), (std::vector<std::uint32_t>{tag_name, tag_ltp_row_id}));
    expect_error<database_corrupt>([&] { t->get_cell_value(0, tag_name); }, "get_cell_value: invalid cell size");
    expect_error<std::invalid_argument>([&] { t->set_cell_value(0, tag_name, 1); }, "invalid val");
}

// ---------------------------------------------------------------------------
// Rows

TEST(TableRows, AddRowToAnEmptyHeapFormTable) {
    table_fixture f({tag_time});
    EXPECT_EQ(f.impl().get_offsets(), (std::array<std::uint16_t, 4>{16, 16, 16, 17}));
    EXPECT_EQ(f.t->add_row(7), 0u);
    const heapnode_id rows = le(f.tcinfo(), 14, 4);
    ASSERT_NE(rows, 0u);
    EXPECT_FALSE(is_subnode_id(rows));
    EXPECT_EQ(item_bytes(*f.heap(), rows),
              (std::vector<std::uint8_t>{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0}));
    EXPECT_EQ(f.t->get_cell_value(0, tag_ltp_row_id), 7u);
    EXPECT_EQ(f.t->get_cell_value(0, tag_ltp_row_ver), 0u);
    EXPECT_FALSE(f.t->prop_exists(0, tag_time));
    EXPECT_EQ(f.t->lookup_row(7), 0u);

    try {
        f.t->add_row(7);
        FAIL() << "no error";
    } catch (const duplicate_key<std::uint32_t>& e) {
        EXPECT_EQ(e.get_key(), 7u);
        EXPECT_STREQ(e.what(), "Node already exists");
    }
    EXPECT_EQ(f.t->size(), 1u);
}

TEST(TableRows, MatrixMovesIntoASubnodeAt3580BytesAndPagesHold408Rows) {
    table_fixture f({tag_time, tag_short, tag_flag});
    ASSERT_EQ(f.impl().get_offsets()[disk::tci_bm], 20);
    for (std::uint32_t r = 0; r < 178; ++r) {
        f.t->add_row(1000 + r);
        f.t->set_cell_value(r, tag_short, r);
    }
    heapnode_id rows = le(f.tcinfo(), 14, 4);
    EXPECT_FALSE(is_subnode_id(rows));
    EXPECT_EQ(f.heap()->item_size(rows), 3560u);

    f.t->add_row(1178);
    rows = le(f.tcinfo(), 14, 4);
    ASSERT_TRUE(is_subnode_id(rows));
    EXPECT_EQ(get_nid_type(rows), nid_type_ltp);
    EXPECT_TRUE(f.impl().in_subnode_form());
    EXPECT_EQ(f.t->size(), 179u);
    EXPECT_EQ(f.impl().rows_per_page(), 408u);

    for (std::uint32_t r = 179; r <= 408; ++r) {
        f.t->add_row(1000 + r);
    }
    // Row 408 starts the second page at byte 8176; the first page is padded.
    const auto data = node_bytes(*f.impl().get_row_matrix_node());
    ASSERT_EQ(data.size(), 8176u + 20u);
    EXPECT_EQ(le(data, 8176, 4), 1408u);
    EXPECT_EQ(le(data, 407 * 20, 4), 1407u);
    for (std::size_t i = 408 * 20; i < 8176; ++i) {
        ASSERT_EQ(data[i], 0) << i;
    }

    auto again = f.reopen();
    ASSERT_EQ(again->size(), 409u);
    for (std::uint32_t r = 0; r < 409; ++r) {
        ASSERT_EQ(again->get_row_id(r), 1000 + r);
        ASSERT_EQ(again->lookup_row(1000 + r), r);
        ASSERT_EQ(again->prop_exists(r, tag_short), r < 178);
        if (r < 178) {
            ASSERT_EQ(again->get_cell_value(r, tag_short), r);
        }
    }
}

TEST(TableRows, DeleteRowRenumbersTheRowIndex) {
    table_fixture f;
    for (std::uint32_t id : {10u, 11u, 12u}) {
        f.t->add_row(id);
    }
    f.t->delete_row(1);
    EXPECT_EQ(f.t->size(), 2u);
    EXPECT_EQ(f.t->lookup_row(10), 0u);
    EXPECT_EQ(f.t->lookup_row(12), 1u);
    EXPECT_THROW(f.t->lookup_row(11), key_not_found<std::uint32_t>);
    EXPECT_EQ(f.t->get_row_id(1), 12u);
    expect_error<std::out_of_range>([&] { f.t->delete_row(2); }, "row >= size()");
    f.t->delete_row(0);
    f.t->delete_row(0);
    EXPECT_EQ(f.t->size(), 0u);
    EXPECT_EQ(le(f.tcinfo(), 14, 4), 0u);
    auto again = f.reopen();
    EXPECT_EQ(again->size(), 0u);
    EXPECT_THROW(again->lookup_row(12), key_not_found<std::uint32_t>);
}

TEST(TableRows, DeleteRowsAcrossAPageBoundary) {
    table_fixture f({tag_time, tag_short, tag_flag});
    std::vector<std::uint32_t> ids;
    for (std::uint32_t r = 0; r < 410; ++r) {
        f.t->add_row(5000 + r);
        f.t->set_cell_value(r, tag_time, 0x0102030405060708ull + r);
        ids.push_back(5000 + r);
    }
    ASSERT_TRUE(f.impl().in_subnode_form());
    auto check = [&](const std::shared_ptr<table_impl>& t, std::uint64_t data_size) {
        ASSERT_EQ(t->size(), ids.size());
        auto& impl = dynamic_cast<unicode_table&>(*t);
        EXPECT_EQ(impl.get_row_matrix_node()->size(), data_size);
        for (std::uint32_t r = 0; r < ids.size(); ++r) {
            ASSERT_EQ(t->get_row_id(r), ids[r]);
            ASSERT_EQ(t->lookup_row(ids[r]), r);
            ASSERT_EQ(t->get_cell_value(r, tag_time), 0x0102030405060708ull + (ids[r] - 5000));
        }
    };

    // The last row of the full first page: the second page's first row moves into its slot.
    f.t->delete_row(407);
    ids.erase(ids.begin() + 407);
    check(f.t, 8176 + 20);
    // The only row of the last page: the page goes.
    f.t->delete_row(408);
    ids.erase(ids.begin() + 408);
    check(f.t, 408 * 20);
    f.t->delete_row(0);
    ids.erase(ids.begin());
    check(f.t, 407 * 20);
    check(f.reopen(), 407 * 20);
    // The table stays in the sub-node form and grows again.
    f.t->add_row(9999);
    ids.push_back(9999);
    EXPECT_EQ(f.t->get_row_id(407), 9999u);
}

// ---------------------------------------------------------------------------
// Cells

TEST(TableCells, SetAndDeleteFixedSizeCells) {
    table_fixture f({tag_name, tag_short, tag_flag, tag_time});
    f.t->add_row(1);
    f.t->set_cell_value(0, tag_name, (1ull << 32) + 5);
    EXPECT_EQ(f.t->get_cell_value(0, tag_name), 5u);
    f.t->set_cell_value(0, tag_short, 0x12345);
    EXPECT_EQ(f.t->get_cell_value(0, tag_short), 0x2345u);
    f.t->set_cell_value(0, tag_flag, 0x101);
    EXPECT_EQ(f.t->get_cell_value(0, tag_flag), 1u);
    f.t->set_cell_value(0, tag_time, 0xFEDCBA9876543210ull);
    EXPECT_EQ(f.t->get_cell_value(0, tag_time), 0xFEDCBA9876543210ull);

    f.t->delete_cell_value(0, tag_short);
    try {
        f.t->get_cell_value(0, tag_short);
        FAIL() << "no error";
    } catch (const key_not_found<std::uint32_t>& e) {
        EXPECT_EQ(e.get_key(), tag_short);
    }
    EXPECT_EQ(f.t->get_cell_value(0, tag_time), 0xFEDCBA9876543210ull);

    expect_error<std::invalid_argument>([&] { f.t->set_cell_value(0, 0x12340003, 1); }, "invalid prop_tag");
    expect_error<std::out_of_range>([&] { f.t->set_cell_value(1, tag_name, 1); }, "row >= size()");
    EXPECT_THROW(f.t->delete_cell_value(0, 0x12340003), key_not_found<std::uint32_t>);
    expect_error<std::out_of_range>([&] { f.t->delete_cell_value(3, tag_name); }, "row >= size()");

    auto again = f.reopen();
    EXPECT_FALSE(again->prop_exists(0, tag_short));
    EXPECT_EQ(again->get_cell_value(0, tag_flag), 1u);
    EXPECT_EQ(again->get_cell_value(0, tag_name), 5u);
}

TEST(TableCells, VariableSizeCells) {
    table_fixture f({tag_name, tag_name8, tag_blob, tag_short});
    f.t->add_row(1);

    // An empty value changes nothing, also past the last row.
    EXPECT_NO_THROW(f.t->write_cell(99, tag_name, {}));
    f.t->write_cell(0, tag_name, {});
    EXPECT_FALSE(f.t->prop_exists(0, tag_name));

    // 8-bit string columns keep one byte per UTF-16LE character.
    f.t->write_cell(0, tag_name8, {0x41, 0x00, 0x62, 0x00});
    EXPECT_EQ(f.t->read_cell(0, tag_name8), (std::vector<std::uint8_t>{0x41, 0x62}));
    f.t->write_cell(0, tag_name8, {0x42, 0x01, 0xE9, 0x00});
    EXPECT_EQ(f.t->read_cell(0, tag_name8), (std::vector<std::uint8_t>{0x42, 0xE9}));
    f.t->write_cell(0, tag_name, {0x41, 0x00, 0x62, 0x00});
    EXPECT_EQ(f.t->read_cell(0, tag_name), (std::vector<std::uint8_t>{0x41, 0x00, 0x62, 0x00}));

    // Up to 3579 bytes in a heap item, from 3580 in a sub-node saved at once.
    const auto in_heap = bytes_of(3579, 1);
    f.t->write_cell(0, tag_blob, in_heap);
    EXPECT_FALSE(is_subnode_id(static_cast<std::uint32_t>(f.t->get_cell_value(0, tag_blob))));
    EXPECT_EQ(f.t->read_cell(0, tag_blob), in_heap);
    const auto in_subnode = bytes_of(3580, 2);
    f.t->write_cell(0, tag_blob, in_subnode);
    const auto nid = static_cast<std::uint32_t>(f.t->get_cell_value(0, tag_blob));
    ASSERT_TRUE(is_subnode_id(nid));
    EXPECT_EQ(get_nid_type(nid), nid_type_ltp);
    EXPECT_EQ(f.fresh_node()->lookup_subnode(nid)->size(), 3580u);
    EXPECT_EQ(f.t->read_cell(0, tag_blob), in_subnode);
    EXPECT_EQ(f.t->cell_size(0, tag_blob), 3580u);
    prop_stream in(f.t->open_cell_stream(0, tag_blob));
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), in_subnode);

    EXPECT_THROW(f.t->write_cell(0, 0x12340102, {1}), key_not_found<std::uint32_t>);
    expect_error<std::invalid_argument>([&] { f.t->write_cell(0, tag_short, {1, 2}); }, "invalid prop_tag");
    expect_error<std::out_of_range>([&] { f.t->write_cell(1, tag_blob, {1}); }, "row >= size()");

    f.t->delete_cell_value(0, tag_blob);
    EXPECT_THROW(f.t->read_cell(0, tag_blob), key_not_found<std::uint32_t>);

    auto again = f.reopen();
    EXPECT_EQ(again->read_cell(0, tag_name8), (std::vector<std::uint8_t>{0x42, 0xE9}));
    EXPECT_FALSE(again->prop_exists(0, tag_blob));
}

// ---------------------------------------------------------------------------
// Columns

TEST(TableColumns, NewColumnGoesToTheEndOfItsWidthGroupInRowsThatExist) {
    // Eight columns, rgib 24 26 27 28: six 4-byte cells, a 2-byte cell at 24,
    // a 1-byte cell at 26, a full one-byte cell existence bitmap.
    const std::vector<std::uint32_t> base = {0x67000003, 0x67010003, 0x67020003, 0x67030003, 0x67040002, 0x6705000B};
    struct column_case {
        std::uint32_t tag;
        std::uint16_t ib;
        std::array<std::uint16_t, 4> rgib;
        std::uint16_t two_byte_at;
        std::uint16_t one_byte_at;
    };
    for (const column_case& c :
         {column_case{0x0E080003, 24, {28, 30, 31, 33}, 28, 30}, column_case{0x0E080002, 26, {24, 28, 29, 31}, 24, 28},
          column_case{0x0E08000B, 27, {24, 26, 28, 30}, 24, 26}}) {
        table_fixture f(base);
        ASSERT_EQ(f.impl().get_offsets(), (std::array<std::uint16_t, 4>{24, 26, 27, 28}));
        for (std::uint32_t r = 0; r < 3; ++r) {
            f.t->add_row(100 + r);
            for (std::uint32_t i = 0; i < 4; ++i) {
                f.t->set_cell_value(r, base[i], 0x11111111u * (i + 1) + r);
            }
            f.t->set_cell_value(r, 0x67040002, 0xABCD + r);
            f.t->set_cell_value(r, 0x6705000B, 0x5A + r);
        }

        f.t->add_column(c.tag);
        const auto& col = f.impl().get_columns().at(c.tag);
        EXPECT_EQ(col.ibData, c.ib) << std::hex << c.tag;
        EXPECT_EQ(col.iBit, 8);
        EXPECT_EQ(f.impl().get_offsets(), c.rgib);
        EXPECT_EQ(f.impl().get_columns().at(0x67040002).ibData, c.two_byte_at);
        EXPECT_EQ(f.impl().get_columns().at(0x6705000B).ibData, c.one_byte_at);

        // The TCINFO describes the columns in ascending tag order.
        const auto tcinfo = f.tcinfo();
        ASSERT_EQ(tcinfo.size(), 22u + 9 * 8);
        EXPECT_EQ(tcinfo[1], 9);
        for (std::size_t i = 1; i < 9; ++i) {
            EXPECT_LT(le(tcinfo, 22 + 8 * (i - 1), 4), le(tcinfo, 22 + 8 * i, 4));
        }

        auto again = f.reopen();
        for (std::uint32_t r = 0; r < 3; ++r) {
            EXPECT_EQ(again->get_row_id(r), 100 + r);
            for (std::uint32_t i = 0; i < 4; ++i) {
                EXPECT_EQ(again->get_cell_value(r, base[i]), 0x11111111u * (i + 1) + r);
            }
            EXPECT_EQ(again->get_cell_value(r, 0x67040002), 0xABCDu + r);
            EXPECT_EQ(again->get_cell_value(r, 0x6705000B), 0x5Au + r);
            EXPECT_FALSE(again->prop_exists(r, c.tag));
            again->set_cell_value(r, c.tag, 0x77);
            EXPECT_EQ(again->get_cell_value(r, c.tag), 0x77u);
        }
        // The new cell's bytes are zero and the grown bitmap's second byte too.
        const auto raw = item_bytes(*std::make_shared<heap_impl>(f.fresh_node().get_impl()), le(f.tcinfo(), 14, 4));
        const std::size_t width = column_width_for_type(static_cast<std::uint16_t>(c.tag & 0xFFFF));
        ASSERT_EQ(raw.size(), 3u * c.rgib[3]);
        for (std::uint32_t r = 0; r < 3; ++r) {
            const std::size_t row = r * c.rgib[3];
            for (std::size_t i = 0; i < width; ++i) {
                EXPECT_EQ(raw.at(row + c.ib + i), 0) << "new cell of row " << r;
            }
            EXPECT_EQ(raw.at(row + c.rgib[3] - 1), 0) << "second bitmap byte of row " << r;
        }
    }
}

TEST(TableColumns, DuplicatesUnknownTypesAndThe256thColumnAreRefused) {
    table_fixture f({tag_name});
    try {
        f.t->add_column(tag_name);
        FAIL() << "no error";
    } catch (const duplicate_key<std::uint32_t>& e) {
        EXPECT_EQ(e.get_key(), tag_name);
        EXPECT_STREQ(e.what(), "Node already exists");
    }
    expect_error<std::invalid_argument>([&] { f.t->add_column(0x12340001); }, "invalid type");

    std::vector<std::uint32_t> flags;
    for (std::uint32_t i = 0; i < 252; ++i) {
        flags.push_back(0x80000000u + (i << 16) + 0x000B);
    }
    table_fixture full(flags);
    full.t->add_column(tag_name);  // the 255th column
    full.t->add_row(1);
    ASSERT_EQ(full.tcinfo()[1], 255);
    const auto before = full.tcinfo();
    const auto offsets = full.impl().get_offsets();
    try {
        full.t->add_column(tag_time);
        FAIL() << "no error";
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "add_column: a table holds at most 255 columns");
    }
    EXPECT_EQ(full.tcinfo(), before);
    EXPECT_EQ(full.impl().get_offsets(), offsets);
    EXPECT_FALSE(full.t->column_exists(tag_time));
    EXPECT_EQ(full.reopen()->get_cell_value(0, tag_ltp_row_id), 1u);
}

TEST(TableOpen, AColumnBitOutsideTheExistenceBitmapIsRefused) {
    // Three columns and a one-byte bitmap: bits 0 to 7 fit, bit 8 does not.
    for (const std::uint8_t bit : {std::uint8_t{7}, std::uint8_t{8}, std::uint8_t{255}}) {
        table_fixture f({tag_name});
        auto tcinfo = f.tcinfo();
        ASSERT_EQ(le(tcinfo, 8, 2) - le(tcinfo, 6, 2), 1u);
        tcinfo[22 + 2 * 8 + 7] = bit;
        f.write_tcinfo(tcinfo);
        f.t->get_node().save();
        if (bit < 8) {
            EXPECT_NO_THROW(open_table(f.fresh_node()));
            continue;
        }
        expect_error<database_corrupt>([&] { open_table(f.fresh_node()); },
                                       "TCINFO column bit lies outside the cell existence bitmap");
    }
}

TEST(TableColumns, AddColumnGrowsTheExistenceBitmapAsFarAsTheNewBitNeeds) {
    // A stored table of 17 columns whose bitmap is one byte (bits shared
    // modulo 8, all inside it): the 18th column's bit 17 needs two more bytes.
    std::vector<std::uint32_t> columns;
    for (std::uint32_t i = 0; i < 15; ++i) {
        columns.push_back(0x10000003u + (i << 16));
    }
    table_fixture f(columns);
    f.t->add_row(42);
    f.t->set_cell_value(0, columns[3], 0xC0FFEE);
    auto tcinfo = f.tcinfo();
    ASSERT_EQ(tcinfo[1], 17);
    ASSERT_EQ(f.impl().get_offsets(), (std::array<std::uint16_t, 4>{68, 68, 68, 71}));
    tcinfo[8] = 69;  // TCI_bm: a one-byte bitmap
    for (std::size_t i = 0; i < 17; ++i) {
        tcinfo[22 + 8 * i + 7] = static_cast<std::uint8_t>(tcinfo[22 + 8 * i + 7] % 8);
    }
    f.write_tcinfo(tcinfo);
    {
        auto heap = f.heap();
        auto row = item_bytes(*heap, le(tcinfo, 14, 4));
        row.resize(69);
        const heap_id rows = heap->resize_item(le(tcinfo, 14, 4), row.size());
        heap->write_item(rows, row, 0);
        put_u32(tcinfo, 14, rows);
        f.write_tcinfo(tcinfo);
    }
    f.t->get_node().save();

    auto t = open_table(f.fresh_node());
    constexpr std::uint32_t added = 0x7FFF0003;
    t->add_column(added);
    auto& impl = dynamic_cast<unicode_table&>(*t);
    EXPECT_EQ(impl.get_columns().at(added).iBit, 17);
    EXPECT_EQ(impl.get_offsets(), (std::array<std::uint16_t, 4>{72, 72, 72, 75}));
    EXPECT_FALSE(t->prop_exists(0, added));
    t->set_cell_value(0, added, 5);
    t->save();

    auto again = open_table(f.fresh_node());
    EXPECT_EQ(again->get_row_id(0), 42u);
    EXPECT_EQ(again->get_cell_value(0, columns[3]), 0xC0FFEEu);
    EXPECT_EQ(again->get_cell_value(0, added), 5u);
}

// ---------------------------------------------------------------------------
// The ANSI form: 16-bit row positions, 8180-byte pages in a sub-node.

namespace {

// An empty table whose row index keeps 2-byte positions.
std::shared_ptr<table_impl> make_ansi(table_fixture& f) {
    auto heap = f.heap();
    heap->write_item(le(f.tcinfo(), 10, 4), {0xB5, 4, 2, 0, 0, 0, 0, 0}, 0);
    f.t->get_node().save();
    return open_table(f.fresh_node());
}

}  // namespace

TEST(TableAnsi, HeapHeldRowsWorkAndASubnodeMatrixIsNotImplemented) {
    table_fixture f({tag_name});
    auto t = make_ansi(f);
    ASSERT_NE(dynamic_cast<ansi_table*>(t.get()), nullptr);
    // Row size 13: 275 rows fit into 3575 bytes.
    for (std::uint32_t r = 0; r < 275; ++r) {
        t->add_row(r * 3);
        t->set_cell_value(r, tag_name, r);
    }
    const auto before = item_bytes(*std::make_shared<heap_impl>(t->get_node().shared_from_this()),
                                   heap_user_root(heap_impl(t->get_node().shared_from_this())));
    try {
        t->add_row(9999);
        FAIL() << "no error";
    } catch (const not_implemented& e) {
        EXPECT_NE(std::string(e.what()).find("8180"), std::string::npos) << e.what();
    }
    EXPECT_EQ(t->size(), 275u);
    EXPECT_THROW(t->lookup_row(9999), key_not_found<std::uint32_t>);
    EXPECT_THROW(t->add_column(tag_time), not_implemented);
    EXPECT_FALSE(t->column_exists(tag_time));
    EXPECT_EQ(item_bytes(*std::make_shared<heap_impl>(t->get_node().shared_from_this()),
                         heap_user_root(heap_impl(t->get_node().shared_from_this()))),
              before);

    t->delete_row(10);
    t->save();
    auto again = open_table(f.fresh_node());
    ASSERT_EQ(again->size(), 274u);
    EXPECT_EQ(again->lookup_row(33), 10u);
    EXPECT_EQ(again->get_cell_value(10, tag_name), 11u);

    // A matrix kept in a sub-node needs 8180-byte pages.
    node table_node = f.fresh_node();
    const node_id nid = table_node->get_db()->alloc_nid(nid_type_ltp);
    node sub = table_node->create_subnode(nid);
    sub->resize(26);
    table_node->save_subnode(sub.get_impl());
    heap_impl heap(table_node.get_impl(), heap_sig_tc);
    auto tcinfo = item_bytes(heap, heap_user_root(heap));
    put_u32(tcinfo, 14, nid);
    heap.write_item(heap_user_root(heap), tcinfo, 0);
    table_node->save();
    EXPECT_THROW(open_table(f.fresh_node()), not_implemented);
}

// ---------------------------------------------------------------------------
// The table against a model: rows added across the heap/sub-node boundary,
// columns added to a table with rows, cells set, rows deleted; every phase
// read back through a freshly opened table.

namespace {

struct model_row {
    std::uint32_t id;
    std::map<std::uint32_t, std::uint64_t> fixed;
    std::map<std::uint32_t, std::vector<std::uint8_t>> variable;
};

void compare(const std::shared_ptr<table_impl>& t, const std::vector<model_row>& model,
             const std::vector<std::uint32_t>& columns) {
    ASSERT_EQ(t->size(), model.size());
    for (std::uint32_t r = 0; r < model.size(); ++r) {
        const model_row& row = model[r];
        ASSERT_EQ(t->get_row_id(r), row.id);
        ASSERT_EQ(t->lookup_row(row.id), r);
        for (const std::uint32_t tag : columns) {
            const auto f = row.fixed.find(tag);
            const auto v = row.variable.find(tag);
            if (f != row.fixed.end()) {
                ASSERT_EQ(t->get_cell_value(r, tag), f->second) << r << " " << std::hex << tag;
            } else if (v != row.variable.end()) {
                ASSERT_EQ(t->read_cell(r, tag), v->second) << r << " " << std::hex << tag;
            } else {
                ASSERT_FALSE(t->prop_exists(r, tag)) << r << " " << std::hex << tag;
            }
        }
    }
}

}  // namespace

TEST(TableModel, RowsColumnsCellsAndDeletesAcrossBothMatrixForms) {
    table_fixture f;
    std::mt19937 rng(4242);
    std::vector<std::uint32_t> columns = {tag_ltp_row_id, tag_ltp_row_ver};
    std::vector<std::uint32_t> extra = {tag_short,  tag_time,   tag_blob,   tag_flag,
                                        0x0E080003, 0x0E090014, 0x0E0A0002, 0x0E0B000B};
    std::vector<model_row> model;
    std::uint32_t next_id = 1;

    auto add_rows = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const std::uint32_t id = next_id;
            next_id += 1 + rng() % 5;
            ASSERT_EQ(f.t->add_row(id), model.size());
            model.push_back({id, {{tag_ltp_row_id, id}, {tag_ltp_row_ver, 0}}, {}});
        }
    };
    auto fill_cells = [&](int n) {
        for (int i = 0; i < n && !model.empty(); ++i) {
            const std::uint32_t r = rng() % model.size();
            const std::uint32_t tag = columns[rng() % columns.size()];
            if (tag == tag_ltp_row_id || tag == tag_ltp_row_ver) {
                continue;
            }
            if (tag == tag_blob) {
                const std::size_t sizes[] = {1, 50, 3579, 3580, 9000};
                auto value = bytes_of(sizes[rng() % 5], rng());
                f.t->write_cell(r, tag, value);
                model[r].variable[tag] = value;
                continue;
            }
            const std::uint64_t value = (static_cast<std::uint64_t>(rng()) << 32) | rng();
            f.t->set_cell_value(r, tag, value);
            const std::uint8_t width = column_width_for_type(static_cast<std::uint16_t>(tag & 0xFFFF));
            model[r].fixed[tag] = width == 8 ? value : value & ((1ull << (8 * width)) - 1);
        }
    };
    auto delete_rows = [&](int n) {
        for (int i = 0; i < n && !model.empty(); ++i) {
            const std::uint32_t r = rng() % model.size();
            f.t->delete_row(r);
            model.erase(model.begin() + r);
        }
    };
    auto add_column = [&] {
        const std::uint32_t tag = extra.back();
        extra.pop_back();
        f.t->add_column(tag);
        columns.push_back(tag);
    };
    auto phase = [&](const char* name) {
        SCOPED_TRACE(name);
        compare(f.t, model, columns);
        compare(f.reopen(), model, columns);
    };

    add_column();
    add_rows(60);
    fill_cells(100);
    phase("heap form");
    add_column();
    add_column();
    fill_cells(100);
    phase("columns added to a heap-form table with rows");
    add_rows(200);
    fill_cells(200);
    ASSERT_TRUE(f.impl().in_subnode_form());
    phase("sub-node form");
    add_column();
    add_column();
    fill_cells(200);
    phase("columns added to a sub-node-form table with rows");
    add_rows(400);
    delete_rows(150);
    fill_cells(200);
    phase("more rows, deletes");
    add_column();
    add_column();
    delete_rows(100);
    phase("last columns, deletes");
    EXPECT_EQ(f.t->get_prop_list().size(), columns.size());
}
