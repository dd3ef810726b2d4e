// Node data of every size the block trees must hold: a single block, an
// XBLOCK and an XXBLOCK, written, read back byte for byte, saved and reopened
// through fresh objects.
#include "pst/ndb/memory_database.h"
#include "pst/ndb/node.h"
#include "tests/pst/pst_test_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using pst_test::pattern;
using pst_test::read_all;
using pst_test::write_all;

constexpr std::uint64_t page = pst::page_size;
constexpr pst::node_id message_nid = pst::make_nid(pst::nid_type_normal_message, 0x10000);

template <typename T>
T get(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// The payload length of a stored block, checked against its trailer.
std::uint16_t check_trailer(const pst::memory_node_database& db, pst::block_id bid) {
    const auto bytes = db.block_bytes(bid);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.size() % 64, 0u) << "blocks end on a 64-byte boundary";
    const std::size_t t = bytes.size() - 16;
    const auto cb = get<std::uint16_t>(bytes, t);
    EXPECT_EQ(get<std::uint16_t>(bytes, t + 2), pst::compute_block_signature(db.bbt_entry(bid)->location, bid));
    EXPECT_EQ(get<std::uint32_t>(bytes, t + 4), pst::compute_crc(bytes.data(), cb));
    EXPECT_EQ(get<std::uint64_t>(bytes, t + 8), bid);
    EXPECT_LE(cb + 16u, bytes.size());
    EXPECT_GT(cb + 16u + 64u, bytes.size()) << "no more padding than alignment needs";
    return cb;
}

struct size_case {
    std::uint64_t size;
    unsigned level;  // 0 leaf, 1 XBLOCK, 2 XXBLOCK
};

TEST(DataTree, EverySizeReadsBackAfterSaveAndReopen) {
    const size_case cases[] = {
        {1, 0},           {page - 1, 0},        {page, 0},
        {page + 1, 1},    {2 * page, 1},        {3 * page + 17, 1},
        {1021 * page, 1}, {1021 * page + 1, 2}, {1021 * page + 5 * page + 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto db = pst::memory_node_database::create();
        auto n = db->create_node(message_nid, 0);
        const auto bytes = pattern(c.size, static_cast<std::uint32_t>(c.size));
        write_all(*n, bytes);
        auto tree = n->ensure_data_tree();
        EXPECT_EQ(tree->size(), c.size);
        EXPECT_EQ(tree->is_index(), c.level != 0);
        ASSERT_EQ(tree->page_count(), (c.size + page - 1) / page);
        for (std::uint32_t p = 0; p < tree->page_count(); ++p) {
            const auto expected = p + 1 < tree->page_count() ? page : c.size - page * p;
            ASSERT_EQ(tree->get_page(p)->size(), expected) << "page " << p;
            EXPECT_EQ(tree->get_page(p)->page_capacity(), page);
        }
        ASSERT_EQ(read_all(*n), bytes);
        n->save();

        auto reopened = db->lookup_node(message_nid);
        ASSERT_EQ(reopened->size(), c.size);
        ASSERT_EQ(read_all(*reopened), bytes);

        // The top block has the PST layout of its level.
        const pst::block_id top = reopened->get_data_id();
        const auto cb = check_trailer(*db, top);
        const auto block = db->block_bytes(top);
        if (c.level == 0) {
            EXPECT_EQ(cb, c.size);
            EXPECT_EQ(top & 2u, 0u) << "a data block is not internal";
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), block.begin()));
        } else {
            EXPECT_EQ(top & 2u, 2u) << "an index block is internal";
            EXPECT_EQ(block[0], 0x01);
            EXPECT_EQ(block[1], c.level);
            const auto children = get<std::uint16_t>(block, 2);
            const std::uint64_t per_child = c.level == 1 ? page : 1021 * page;
            EXPECT_EQ(children, (c.size + per_child - 1) / per_child);
            EXPECT_EQ(get<std::uint32_t>(block, 4), c.size);
            EXPECT_EQ(cb, 8u + 8u * children);
            for (unsigned i = 0; i < children; ++i) {
                const auto child = get<std::uint64_t>(block, 8 + 8 * i);
                check_trailer(*db, child);
                EXPECT_EQ(db->bbt_entry(child)->ref_count, 2u);
            }
        }
        EXPECT_EQ(db->bbt_entry(top)->ref_count, 2u);
    }
}

// A sequence of resizes and writes across the leaf, XBLOCK and XXBLOCK
// boundaries, checked after every step against a plain byte vector.
TEST(DataTree, ResizesAcrossLevelsMatchAModel) {
    auto db = pst::memory_node_database::create();
    auto n = db->create_node(message_nid, 0);
    std::vector<std::uint8_t> model;
    const std::uint64_t sizes[] = {100,          9000,        page, page + 1, 20000, 5, 0, 3 * page, 1021 * page + 10,
                                   2 * page + 1, page * 1021, 50};
    std::uint32_t salt = 7;
    int step = 0;
    for (const auto size : sizes) {
        SCOPED_TRACE(size);
        n->resize(size);
        model.resize(size, 0);
        // Overwrite a stretch that crosses a page boundary where there is one.
        if (size > 0) {
            const std::uint64_t at = size > page ? page - 3 : size / 2;
            const auto len = std::min<std::uint64_t>(size - at, 9);
            const auto bytes = pattern(len, ++salt);
            n->write(bytes, static_cast<std::uint32_t>(at));
            std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<std::ptrdiff_t>(at));
        }
        ASSERT_EQ(read_all(*n), model);
        if (++step % 2 == 0) {
            n->save();
            n = db->lookup_node(message_nid);
            ASSERT_EQ(read_all(*n), model);
        }
    }
}

TEST(DataTree, ReadsStopAtTheEndAndWritesNeverExtendTheData) {
    auto db = pst::memory_node_database::create();
    auto n = db->create_node(message_nid, 0);
    write_all(*n, pattern(2 * page + 10));
    auto tree = n->ensure_data_tree();
    std::vector<std::uint8_t> out(100);
    EXPECT_EQ(tree->read(out.data(), out.size(), static_cast<std::uint32_t>(2 * page)), 10u);
    EXPECT_EQ(tree->read(out.data(), out.size(), static_cast<std::uint32_t>(3 * page)), 0u);
    EXPECT_THROW(n->write(pattern(11), static_cast<std::uint32_t>(2 * page)), std::out_of_range);
    EXPECT_EQ(n->size(), 2 * page + 10);
    EXPECT_THROW(n->resize(0x100000000ull), std::length_error);
}

TEST(DataTree, ReadingAStoredBlockGivesAFreshTreeEveryTime) {
    auto db = pst::memory_node_database::create();
    auto n = db->create_node(message_nid, 0);
    write_all(*n, pattern(3 * page));
    n->save();
    const auto bid = n->get_data_id();
    auto a = db->read_data_tree(db, bid);
    auto b = db->read_data_tree(db, bid);
    EXPECT_NE(a, b);
    a->m_stored_bid = 0;
    EXPECT_EQ(b->m_stored_bid, bid);
    auto s1 = db->read_subnode_tree(db, 0);
    auto s2 = db->read_subnode_tree(db, 0);
    EXPECT_NE(s1, s2);
}

TEST(DataTree, EmptyIdGivesAnEmptyTreeThatCanBeResizedAndWritten) {
    auto db = pst::memory_node_database::create();
    auto tree = db->read_data_tree(db, 0);
    EXPECT_EQ(tree->size(), 0u);
    EXPECT_EQ(tree->m_bid, 0u);
    EXPECT_EQ(tree->page_count(), 0u);
    std::shared_ptr<pst::data_tree> owner = tree;
    owner->resize(10, owner);
    EXPECT_NE(owner->m_bid, 0u);
    EXPECT_EQ(owner->m_stored_bid, 0u);
    const auto bytes = pattern(10);
    owner->write(bytes.data(), bytes.size(), 0, owner);
    std::vector<std::uint8_t> back(10);
    EXPECT_EQ(owner->read(back.data(), back.size(), 0), 10u);
    EXPECT_EQ(back, bytes);
}

TEST(DataTree, CorruptBlocksAreRefused) {
    auto db = pst::memory_node_database::create();
    EXPECT_THROW(db->read_data_tree(db, 0x44), pst::database_corrupt);
    // A sub-node block is not a data index block.
    auto n = db->create_node(message_nid, 0);
    n->create_subnode(0x21)->save();
    const auto sub_bid = db->lookup_node(message_nid)->get_sub_id();
    EXPECT_THROW(db->read_data_tree(db, sub_bid), pst::database_corrupt);
}

// An XBLOCK names data blocks and an XXBLOCK names XBLOCKs: a stored index
// naming anything else (itself included) is refused when the child loads,
// instead of being walked without end.
TEST(DataTree, IndexBlocksNamingTheWrongKindOfChildAreRefused) {
    auto db = pst::memory_node_database::create();
    std::shared_ptr<pst::node_database> base = db;
    auto leaf = db->read_data_tree(db, 0);
    leaf->resize(10, leaf);
    db->write_data_block(leaf);
    struct index_case {
        const char* name;
        std::uint16_t level;
        bool names_itself;  // else it names the 10-byte leaf
    };
    for (const index_case& c :
         {index_case{"XBLOCK naming itself", 1, true}, index_case{"XXBLOCK naming itself", 2, true},
          index_case{"XXBLOCK naming a data block", 2, false}}) {
        auto index = std::make_shared<pst::data_index>();
        index->m_db = base;
        index->m_level = c.level;
        index->m_child_capacity = pst::data_capacity_of_level(static_cast<std::uint16_t>(c.level - 1));
        index->m_bid = db->alloc_bid(true);
        index->m_size = 10;
        index->m_child_ids = {c.names_itself ? index->m_bid : leaf->m_bid};
        index->m_child_blocks.resize(1);
        db->write_data_block(index);
        auto stored = db->read_data_tree(db, index->m_bid);
        std::vector<std::uint8_t> out(10);
        EXPECT_THROW(stored->read(out.data(), out.size(), 0), pst::database_corrupt) << c.name;
        EXPECT_THROW(stored->get_page(0), pst::database_corrupt) << c.name;
    }
}

TEST(BlockFormat, CrcAndSignatureFollowThePstAlgorithms) {
    // The CRC of the UTF-16LE bytes of "abc" (the name hash of the
    // named-property map uses the same CRC).
    const std::uint8_t abc[] = {'a', 0, 'b', 0, 'c', 0};
    EXPECT_EQ(pst::compute_crc(abc, sizeof(abc)), 0x1C57DB13u);
    EXPECT_EQ(pst::compute_crc(abc, 0), 0u);
    const struct {
        std::uint64_t location;
        pst::block_id bid;
        std::uint16_t sig;
    } rows[] = {
        {0, 0, 0}, {0, 1, 1}, {1, 1, 0}, {0x10000, 0, 1}, {0x4600, 0x24, 0x4624}, {0x12345678, 0x4, 0x1234 ^ 0x567C}};
    for (const auto& r : rows) {
        EXPECT_EQ(pst::compute_block_signature(r.location, r.bid), r.sig);
    }
}

}  // namespace
