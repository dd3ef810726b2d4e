#include "tests/pst/ltp_test_support.h"

#include "pst/ltp/property_bag.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <string>

using namespace pst;
using ltp_test::bytes_of;
using ltp_test::database_fixture;

namespace {

std::vector<std::uint8_t> u16le(const std::u16string& text) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

std::vector<std::uint8_t> read_stream(hnid_stream_device device) {
    prop_stream in(device);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Stores a fixed-size value in the record itself, as the message layer does.
void put_fixed(property_bag& bag, prop_tag tag, std::uint32_t value) {
    auto result = bag.get_root()->insert(get_prop_id(tag), disk::prop_entry{get_prop_type_of(tag), value});
    bag.set_root(std::dynamic_pointer_cast<property_bag::root_type>(result.first));
}

struct bag_fixture : database_fixture {
    property_bag bag{fresh_node()};

    property_bag reopen() {
        bag.get_node().save();
        return property_bag(fresh_node());
    }
};

}  // namespace

TEST(PropertyBag, EmptyNodeBecomesAnEmptyBag) {
    bag_fixture f;
    EXPECT_EQ(f.bag.get_node().size(), 28u);
    EXPECT_EQ(heap_user_root(*f.bag.get_heap()), 0x20u);
    EXPECT_EQ(ltp_test::item_bytes(*f.bag.get_heap(), 0x20), (std::vector<std::uint8_t>{0xB5, 2, 6, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(f.bag.get_prop_list().empty());
    EXPECT_FALSE(f.bag.prop_exists(0x0037001F));
    EXPECT_THROW(f.bag.read_prop_bytes(0x0037001F), key_not_found<std::uint16_t>);
    EXPECT_THROW(f.bag.size(0x0037001F), key_not_found<std::uint16_t>);
    EXPECT_THROW(f.bag.open_prop_stream(0x0037001F), key_not_found<std::uint16_t>);
    EXPECT_TRUE(f.reopen().get_prop_list().empty());
}

// A property context assembled byte by byte in the layout of the format:
// heap header, BTH header, one leaf of three records, two values in heap
// items, one value in a sub-node.
TEST(PropertyBag, ReadsAPropertyContextLaidOutByHand) {
    database_fixture f;
    node n = f.fresh_node();
    const node_id value_nid = 0x3F;  // node id type 0x1F
    node sub = n->create_subnode(value_nid);
    const std::vector<std::uint8_t> long_value = bytes_of(5000, 3);
    sub->resize(long_value.size());
    sub->write(long_value, 0);
    n->save_subnode(sub.get_impl());

    const std::vector<std::uint8_t> data = {
        // HNHDR: ibHnpm 0x40, bSig EC, bClientSig BC, hidUserRoot 0x20, fill levels
        0x40, 0x00, 0xEC, 0xBC, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        // item 0x20 (12): BTHHEADER: B5, cbKey 2, cbEnt 6, levels 0, hidRoot 0x40
        0xB5, 0x02, 0x06, 0x00, 0x40, 0x00, 0x00, 0x00,
        // item 0x40 (20): records in id order
        0x37, 0x00, 0x1F, 0x00, 0x60, 0x00, 0x00, 0x00,  // 0x0037 unicode, HID 0x60
        0x07, 0x0E, 0x03, 0x00, 0x09, 0x00, 0x00, 0x00,  // 0x0E07 int32 = 9
        0x00, 0x10, 0x02, 0x01, 0x3F, 0x00, 0x00, 0x00,  // 0x1000 binary, sub-node 0x3F
        0x07, 0x30, 0x40, 0x00, 0x80, 0x00, 0x00, 0x00,  // 0x3007 time, HID 0x80
        // item 0x60 (52): "Hi" as UTF-16LE
        0x48, 0x00, 0x69, 0x00,
        // item 0x80 (56): FILETIME
        0x00, 0x80, 0x3E, 0xD5, 0xDE, 0xB1, 0x9D, 0x01,
        // HNPAGEMAP at 64: cAlloc 4, cFree 0, rgibAlloc 12, 20, 52, 56, 64
        0x04, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x14, 0x00, 0x34, 0x00, 0x38, 0x00, 0x40, 0x00};
    ASSERT_EQ(data.size(), 78u);
    n->resize(data.size());
    n->write(data, 0);
    n->save();

    property_bag bag(f.fresh_node());
    EXPECT_EQ(bag.get_prop_list(), (std::vector<prop_tag>{0x0037001F, 0x0E070003, 0x10000102, 0x30070040}));
    EXPECT_EQ(bag.read_prop_bytes(0x0037001F), u16le(u"Hi"));
    EXPECT_EQ(bag.size(0x0037001F), 4u);
    EXPECT_EQ(bag.read_prop_4(0x0E070003), 9u);
    EXPECT_EQ(bag.size(0x0E070003), 4u);
    EXPECT_EQ(bag.read_prop_8(0x30070040), 0x019DB1DED53E8000ull);
    EXPECT_EQ(bag.read_prop_bytes(0x10000102), long_value);
    EXPECT_EQ(bag.size(0x10000102), 5000u);
    EXPECT_EQ(read_stream(bag.open_prop_stream(0x10000102)), long_value);
    EXPECT_EQ(bag.get_prop_type(0x0037001E), 0x001F);
}

TEST(PropertyBag, PropertyListIsInIdOrderAndExistenceIgnoresTheType) {
    bag_fixture f;
    f.bag.write_prop_bytes(0x30010102, {1, 2, 3});
    f.bag.write_prop_bytes(0x0037001E, {'a', 'b'});
    EXPECT_EQ(f.bag.get_prop_list(), (std::vector<prop_tag>{0x0037001E, 0x30010102}));
    EXPECT_TRUE(f.bag.prop_exists(0x0037001F));
    EXPECT_EQ(f.bag.get_prop_type(0x0037001F), 0x001E);
}

TEST(PropertyBag, ValuesUpTo3579BytesLiveInTheHeapLongerOnesInASubnode) {
    struct size_case {
        std::size_t size;
        bool in_subnode;
    };
    for (const size_case c : {size_case{0, false}, size_case{1, false}, size_case{3579, false}, size_case{3580, true},
                              size_case{20000, true}}) {
        bag_fixture f;
        const auto value = bytes_of(c.size, static_cast<std::uint32_t>(c.size));
        f.bag.write_prop_bytes(0x10130102, value);
        const std::uint32_t hnid = f.bag.read_prop_4(0x10130102);
        EXPECT_EQ(is_subnode_id(hnid), c.in_subnode) << c.size;
        if (c.in_subnode) {
            EXPECT_EQ(get_nid_type(hnid), nid_type_ltp);
        }
        EXPECT_EQ(f.bag.size(0x10130102), c.size);
        EXPECT_EQ(f.bag.read_prop_bytes(0x10130102), value);
        EXPECT_EQ(read_stream(f.bag.open_prop_stream(0x10130102)), value);

        property_bag again = f.reopen();
        EXPECT_EQ(again.read_prop_bytes(0x10130102), value) << c.size;
        EXPECT_EQ(read_stream(again.open_prop_stream(0x10130102)), value);
    }
}

TEST(PropertyBag, AValueOnceInASubnodeStaysThere) {
    bag_fixture f;
    f.bag.write_prop_bytes(0x10130102, bytes_of(4000, 1));
    const std::uint32_t nid = f.bag.read_prop_4(0x10130102);
    f.bag.write_prop_bytes(0x10130102, bytes_of(10, 2));
    EXPECT_EQ(f.bag.read_prop_4(0x10130102), nid);
    EXPECT_EQ(f.bag.read_prop_bytes(0x10130102), bytes_of(10, 2));
    EXPECT_EQ(f.reopen().read_prop_bytes(0x10130102), bytes_of(10, 2));
    // Emptied, it stays in its (now empty) sub-node too.
    f.bag.write_prop_bytes(0x10130102, {});
    EXPECT_EQ(f.bag.read_prop_4(0x10130102), nid);
    property_bag again = f.reopen();
    EXPECT_TRUE(again.read_prop_bytes(0x10130102).empty());
    EXPECT_EQ(again.size(0x10130102), 0u);
}

TEST(PropertyBag, RawWriterSavesANewSubnodeAtOnce) {
    bag_fixture f;
    const auto value = bytes_of(6000, 9);
    f.bag.write_prop_raw(0x10130102, std::vector<char>(value.begin(), value.end()));
    const std::uint32_t nid = f.bag.read_prop_4(0x10130102);
    // The sub-node reached the database with the bag's node, before any save of the owner.
    node stored = f.fresh_node();
    EXPECT_EQ(stored->lookup_subnode(nid)->size(), 6000u);
}

TEST(PropertyBag, StringWriters) {
    bag_fixture f;
    // Wide text as UTF-16LE under the tag's type.
    f.bag.write_prop_string(0x0037001F, L"Gr\u00FC\u00DFe \U0001F600");
    EXPECT_EQ(f.bag.read_prop_bytes(0x0037001F), u16le(u"Gr\u00FC\u00DFe \U0001F600"));
    // An empty text leaves the value as it was.
    f.bag.write_prop_string(0x0037001F, L"");
    EXPECT_EQ(f.bag.read_prop_bytes(0x0037001F), u16le(u"Gr\u00FC\u00DFe \U0001F600"));
    f.bag.write_prop_string(0x0E1D001F, L"");
    EXPECT_FALSE(f.bag.prop_exists(0x0E1D001F));

    // Over a stored 8-bit string: one byte per character, the type stays 0x001E.
    f.bag.write_prop_bytes(0x0070001E, {'x'});
    f.bag.write_prop_string(0x0070001F, L"ab\u00E9\u0141");
    EXPECT_EQ(f.bag.get_prop_type(0x0070001F), 0x001E);
    EXPECT_EQ(f.bag.read_prop_bytes(0x0070001E), (std::vector<std::uint8_t>{'a', 'b', 0xE9, 0x41}));

    // Multi-valued: count, offsets from the value's start, the strings.
    f.bag.write_prop_mv_string(0x8001101F, {L"ab", L"c"});
    EXPECT_EQ(f.bag.read_prop_bytes(0x8001101F),
              (std::vector<std::uint8_t>{2, 0, 0, 0, 12, 0, 0, 0, 16, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0}));
    f.bag.write_prop_mv_string(0x8002101F, {});
    EXPECT_EQ(f.bag.read_prop_bytes(0x8002101F), (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(PropertyBag, TotalSizeCountsIntegersBooleansStringsAndTimesOnly) {
    bag_fixture f;
    f.bag.write_prop_bytes(0x10130102, bytes_of(100, 1));
    EXPECT_EQ(f.bag.total_prop_size(), 0u);
    put_fixed(f.bag, 0x0E070003, 9);
    put_fixed(f.bag, 0x0E1B000B, 1);
    f.bag.write_prop_string(0x0037001F, L"abc");
    f.bag.write_prop_bytes(0x0070001E, {'x', 'y'});
    f.bag.write_prop_bytes(0x30070040, bytes_of(8, 2));
    EXPECT_EQ(f.bag.total_prop_size(), 4u + 1u + 6u + 2u + 8u);
}

// Values of 4 bytes or less live in the record: they are never taken for the
// id of a heap item or a sub-node.
TEST(PropertyBag, FixedSizeValuesAreReadFromTheRecordAndRewrittenAfresh) {
    bag_fixture f;
    // 0x20 is the heap id of the B-tree header; 0x21 looks like a sub-node id.
    put_fixed(f.bag, 0x0E070003, 0x20);
    put_fixed(f.bag, 0x0E080003, 0x21);
    put_fixed(f.bag, 0x0E1B000B, 1);
    put_fixed(f.bag, 0x00170002, 0xBEEF);

    EXPECT_EQ(f.bag.size(0x0E070003), 4u);
    EXPECT_EQ(f.bag.size(0x0E1B000B), 1u);
    EXPECT_EQ(f.bag.size(0x00170002), 2u);
    EXPECT_EQ(f.bag.read_prop_bytes(0x0E070003), (std::vector<std::uint8_t>{0x20, 0, 0, 0}));
    EXPECT_EQ(f.bag.read_prop_bytes(0x0E080003), (std::vector<std::uint8_t>{0x21, 0, 0, 0}));
    EXPECT_EQ(f.bag.read_prop_bytes(0x0E1B000B), (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(f.bag.read_prop_bytes(0x00170002), (std::vector<std::uint8_t>{0xEF, 0xBE}));
    EXPECT_EQ(f.bag.read_prop_8(0x00170002), 0xBEEFu);
    EXPECT_EQ(read_stream(f.bag.open_prop_stream(0x0E070003)), (std::vector<std::uint8_t>{0x20, 0, 0, 0}));
    EXPECT_EQ(f.bag.read_prop_2(0x00170002), 0xBEEF);
    EXPECT_EQ(f.bag.read_prop_1(0x0E1B000B), 1);

    // A variable-size value written over them starts afresh: the B-tree
    // header (heap id 0x20) is untouched and no sub-node 0x21 is looked up.
    f.bag.write_prop_bytes(0x0E070102, bytes_of(100, 5));
    f.bag.write_prop_bytes(0x0E080102, bytes_of(5000, 6));
    const auto header = ltp_test::item_bytes(*f.bag.get_heap(), 0x20);
    ASSERT_EQ(header.size(), 8u);
    EXPECT_EQ(header[0], 0xB5);
    EXPECT_EQ(header[1], 2);
    EXPECT_EQ(header[2], 6);
    property_bag again = f.reopen();
    EXPECT_EQ(again.get_prop_type(0x0E070102), 0x0102);
    EXPECT_EQ(again.read_prop_bytes(0x0E070102), bytes_of(100, 5));
    EXPECT_EQ(again.read_prop_bytes(0x0E080102), bytes_of(5000, 6));
    EXPECT_EQ(again.read_prop_2(0x00170002), 0xBEEF);
}

TEST(PropertyBag, Read8OfAShorterValueIsZeroExtended) {
    bag_fixture f;
    f.bag.write_prop_bytes(0x30070040, {0x11, 0x22, 0x33});
    EXPECT_EQ(f.bag.read_prop_8(0x30070040), 0x332211u);
    f.bag.write_prop_bytes(0x30080040, {});
    EXPECT_EQ(f.bag.read_prop_8(0x30080040), 0u);
    f.bag.write_prop_bytes(0x30090040, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(f.bag.read_prop_8(0x30090040), 0x0807060504030201u);
}

TEST(PropertyBag, StreamSeeksStayWithinTheValue) {
    bag_fixture f;
    f.bag.write_prop_bytes(0x10130102, {1, 2, 3, 4, 5, 6});
    f.bag.write_prop_bytes(0x10140102, bytes_of(9000, 4));
    for (const prop_tag tag : {prop_tag{0x10130102}, prop_tag{0x10140102}}) {
        hnid_stream_device device = f.bag.open_prop_stream(tag);
        const auto size = static_cast<std::streamoff>(f.bag.size(tag));
        EXPECT_EQ(device.seek(-5, std::ios_base::beg), 0);
        EXPECT_EQ(device.seek(10, std::ios_base::end), size);
        char c;
        EXPECT_EQ(device.read(&c, 1), -1);
        EXPECT_EQ(device.seek(-2, std::ios_base::end), size - 2);
        char two[4];
        EXPECT_EQ(device.read(two, 4), 2);
        EXPECT_EQ(device.seek(-1, std::ios_base::cur), size - 1);
        // Offsets at the ends of the offset type stay within the value.
        const auto most = std::numeric_limits<boost::iostreams::stream_offset>::max();
        const auto least = std::numeric_limits<boost::iostreams::stream_offset>::min();
        EXPECT_EQ(device.seek(most, std::ios_base::cur), size);
        EXPECT_EQ(device.seek(most, std::ios_base::end), size);
        EXPECT_EQ(device.seek(least, std::ios_base::cur), 0);
        EXPECT_EQ(device.seek(least, std::ios_base::end), 0);
    }
    prop_stream in(f.bag.open_prop_stream(0x10140102));
    in.seekg(8990);
    std::vector<char> tail(20);
    in.read(tail.data(), 20);
    EXPECT_EQ(in.gcount(), 10);
    const auto expected = bytes_of(9000, 4);
    EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 10, expected.begin() + 8990,
                           [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

// The bag against a std::map: values of every size class written, rewritten
// across the heap/sub-node boundary, and read back through a fresh bag.
TEST(PropertyBag, ModelOfWritesAndRewrites) {
    bag_fixture f;
    std::mt19937 rng(77);
    const std::size_t sizes[] = {0, 1, 5, 8, 100, 3000, 3579, 3580, 3581, 8176, 9000};
    std::map<prop_id, std::vector<std::uint8_t>> model;
    std::map<prop_id, bool> in_subnode;
    for (int step = 0; step < 400; ++step) {
        const prop_id id = static_cast<prop_id>(0x8000 + rng() % 60);
        const std::size_t size = sizes[rng() % std::size(sizes)];
        auto value = bytes_of(size, static_cast<std::uint32_t>(step));
        f.bag.write_prop_bytes(make_prop_tag(id, 0x0102), value);
        const bool sub = is_subnode_id(f.bag.read_prop_4(make_prop_tag(id, 0x0102)));
        // Once in a sub-node, always in a sub-node; in the heap up to 3579 bytes.
        if (in_subnode[id]) {
            EXPECT_TRUE(sub);
        } else {
            EXPECT_EQ(sub, size > 3579);
        }
        in_subnode[id] = sub;
        model[id] = value;
        if (step % 50 == 49) {
            property_bag again = f.reopen();
            ASSERT_EQ(again.get_prop_list().size(), model.size());
            for (const auto& [pid, bytes] : model) {
                ASSERT_EQ(again.read_prop_bytes(make_prop_tag(pid, 0x0102)), bytes);
            }
        }
    }
}
