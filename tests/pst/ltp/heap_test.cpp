// Heap-on-node: the byte-exact page layouts, item reads and writes, page
// choice by fill level, growth into many pages, and reopening a saved heap.
#include "pst/ndb/memory_database.h"
#include "pst/ltp/heap.h"
#include "tests/pst/pst_test_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <sstream>

namespace {

using pst_test::pattern;
using pst_test::read_all;

constexpr std::uint64_t page = pst::page_size;
constexpr pst::node_id message_nid = pst::make_nid(pst::nid_type_normal_message, 0x10000);

std::vector<std::uint8_t> hex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        // "00*10" stands for ten zero bytes.
        const auto star = token.find('*');
        const auto value = static_cast<std::uint8_t>(std::stoul(token.substr(0, star), nullptr, 16));
        const std::size_t count = star == std::string::npos ? 1 : std::stoul(token.substr(star + 1));
        bytes.insert(bytes.end(), count, value);
    }
    return bytes;
}

struct fixture {
    std::shared_ptr<pst::memory_node_database> db = pst::memory_node_database::create();
    pst::node message = db->create_node(message_nid, 0);
    std::shared_ptr<pst::heap_impl> heap = std::make_shared<pst::heap_impl>(message, pst::heap_sig_pc);

    std::vector<std::uint8_t> bytes() { return read_all(*heap->get_node()); }
    std::vector<std::uint8_t> item(pst::heap_id hid) {
        std::vector<std::uint8_t> out(heap->item_size(hid));
        heap->read_item(hid, out, 0);
        return out;
    }
    void set_level_byte(std::uint32_t index, std::uint8_t value) {
        auto node = heap->get_node();
        auto header = pst::node_impl::read_value<pst::disk::heap_first_header>(node->ensure_data_tree(), 0);
        header.page_fill_levels[index] = value;
        pst::node_impl::write_value(node->ensure_data_tree(), header, 0, node->data_tree_ref());
    }
};

// The layouts after each step, starting from a new heap on an empty node.
TEST(Heap, ByteExactSequence) {
    fixture f;
    struct step {
        const char* what;
        std::function<pst::heap_id(pst::heap_impl&)> op;
        pst::heap_id expected_hid;
        const char* expected_bytes;
    };
    const step steps[] = {
        {"empty heap", [](pst::heap_impl&) { return 0u; }, 0, "0C 00 EC BC 00*8 00 00 00 00 0C 00"},
        {"allocate 10", [](pst::heap_impl& h) { return h.allocate_item(10); }, 0x20,
         "16 00 EC BC 00*8 00*10 01 00 00 00 0C 00 16 00"},
        {"allocate 5 (odd end, pad byte)",
         [](pst::heap_impl& h) {
             const auto hid = h.allocate_item(5);
             h.write_item(hid, {'A', 'B', 'C', 'D', 'E'}, 0);
             return hid;
         },
         0x40, "1C 00 EC BC 00*8 00*10 41 42 43 44 45 00 02 00 00 00 0C 00 16 00 1B 00"},
        {"grow 0x20 to 12", [](pst::heap_impl& h) { return h.resize_item(0x20, 12); }, 0x20,
         "1E 00 EC BC 00*8 00*12 41 42 43 44 45 00 02 00 00 00 0C 00 18 00 1D 00"},
        {"resize to the same size", [](pst::heap_impl& h) { return h.resize_item(0x20, 12); }, 0x20,
         "1E 00 EC BC 00*8 00*12 41 42 43 44 45 00 02 00 00 00 0C 00 18 00 1D 00"},
        {"shrink 0x20 to 3", [](pst::heap_impl& h) { return h.resize_item(0x20, 3); }, 0x20,
         "14 00 EC BC 00*8 00*3 41 42 43 44 45 02 00 00 00 0C 00 0F 00 14 00"},
        {"resize to 0 keeps the item", [](pst::heap_impl& h) { return h.resize_item(0x40, 0); }, 0,
         "14 00 EC BC 00*8 00*3 41 42 43 44 45 02 00 00 00 0C 00 0F 00 14 00"},
        {"resize of hid 0 allocates", [](pst::heap_impl& h) { return h.resize_item(0, 7); }, 0x60,
         "1C 00 EC BC 00*8 00*3 41 42 43 44 45 00*7 00 03 00 00 00 0C 00 0F 00 14 00 1B 00"},
        {"allocate 0", [](pst::heap_impl& h) { return h.allocate_item(0); }, 0x80,
         "1C 00 EC BC 00*8 00*3 41 42 43 44 45 00*7 00 04 00 00 00 0C 00 0F 00 14 00 1B 00 1B 00"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.op(*f.heap), s.expected_hid);
        EXPECT_EQ(f.bytes(), hex(s.expected_bytes));
    }
    EXPECT_EQ(f.item(0x40), (std::vector<std::uint8_t>{'A', 'B', 'C', 'D', 'E'}));
    EXPECT_EQ(f.heap->item_size(0x80), 0u);
    EXPECT_EQ(f.heap->item_size(0), 0u);
}

TEST(Heap, ItemBoundsAndSizeLimits) {
    fixture f;
    const auto hid = f.heap->allocate_item(10);
    const struct {
        std::size_t length;
        std::uint32_t offset;
        const char* error;  // nullptr: succeeds
    } rows[] = {
        {3, 7, nullptr},
        {3, 8, "size + offset > size()"},
        {3, 11, "offset > size()"},
        {11, 0, "buffer.size() > size()"},
        {0, 10, nullptr},
        {10, 0, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.length) + " at " + std::to_string(r.offset));
        for (const bool writing : {true, false}) {
            std::vector<std::uint8_t> buffer(r.length, 0x5A);
            try {
                if (writing) {
                    f.heap->write_item(hid, buffer, r.offset);
                } else {
                    EXPECT_EQ(f.heap->read_item(hid, buffer, r.offset), r.length);
                }
                EXPECT_EQ(r.error, nullptr);
            } catch (const std::length_error& e) {
                ASSERT_NE(r.error, nullptr);
                EXPECT_STREQ(e.what(), r.error);
            }
        }
    }
    EXPECT_EQ(f.item(hid), (std::vector<std::uint8_t>{0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}));
    try {
        f.heap->allocate_item(3581);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "size exceeding max heap allocation size");
    }
    EXPECT_THROW(f.heap->resize_item(hid, 3581), std::invalid_argument);

    fixture empty;
    const auto big = empty.heap->allocate_item(3580);
    EXPECT_EQ(big, 0x20u);
    EXPECT_EQ(empty.heap->item_size(big), 3580u);
}

TEST(Heap, AllocationIndexOutsideThePageMapIsRefused) {
    fixture f;
    f.heap->allocate_item(4);
    f.heap->allocate_item(4);
    // Slot 2 (index 3) is one past the last item; its end is not in the map.
    for (const pst::heap_id hid : {0x60u, 0x80u, 0xFFE0u}) {
        try {
            f.heap->item_size(hid);
            ADD_FAILURE() << std::hex << hid;
        } catch (const std::length_error& e) {
            EXPECT_STREQ(e.what(), "index > num_allocs");
        }
    }
    // A page map offset past the end of the page.
    auto node = f.heap->get_node();
    pst::node_impl::write_value<std::uint16_t>(node->ensure_data_tree(), 0x1000, 0, node->data_tree_ref());
    try {
        f.heap->item_size(0x20);
        ADD_FAILURE();
    } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "page_map_offset > node size");
    }
}

TEST(Heap, OpeningChecksTheSignatures) {
    auto db = pst::memory_node_database::create();
    auto n = db->create_node(message_nid, 0);
    pst_test::write_all(*n, hex("0C 00 EC 7C 00*8 00 00 00 00 0C 00"));
    struct row {
        std::uint8_t heap_sig;
        std::uint8_t client_sig;
        const char* error;
        std::uint32_t actual;
        std::uint32_t expected;
    };
    const row rows[] = {
        {0xEC, 0x7C, nullptr, 0, 0},
        {0xEC, 0xBC, "invalid client_sig", 0xBC, 0x7C},
        {0xEB, 0x7C, "invalid heap_sig", 0xEB, 0xEC},
        {0xEB, 0xBC, "invalid heap_sig", 0xEB, 0xEC},  // the heap signature is tested first
    };
    for (const auto& r : rows) {
        n->write({r.heap_sig, r.client_sig}, 2);
        try {
            pst::heap_impl heap(n, 0x7C);
            EXPECT_EQ(r.error, nullptr);
        } catch (const pst::sig_mismatch& e) {
            ASSERT_NE(r.error, nullptr);
            EXPECT_STREQ(e.what(), r.error);
            EXPECT_EQ(e.get_location(), 0u);
            EXPECT_EQ(e.get_id(), message_nid);
            EXPECT_EQ(e.get_actual(), r.actual);
            EXPECT_EQ(e.get_expected(), r.expected);
        }
    }
    // Without a client signature only the heap signature counts.
    n->write({0xEC, 0x11}, 2);
    EXPECT_NO_THROW(pst::heap_impl(n.get_impl()));
    EXPECT_THROW(pst::heap_impl(n.get_impl(), 0x7C), pst::sig_mismatch);
    // Node data too short for the header.
    n->resize(5);
    try {
        pst::heap_impl heap(n.get_impl());
        ADD_FAILURE();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "sizeof(T) + offset >= size()");
    }
}

TEST(Heap, PageChoiceFollowsTheStoredFillLevel) {
    struct row {
        std::uint64_t request;
        std::uint32_t page;
    };
    // Stored level 1 on page 0 admits requests below 2560 bytes.
    for (const row r : {row{2559, 0}, row{2560, 1}, row{1, 0}}) {
        fixture f;
        f.set_level_byte(0, 0x01);
        EXPECT_EQ(f.heap->allocate_item(r.request) >> 16, r.page) << r.request;
    }
    // Level 15 (full) on page 0 takes nothing, not even an empty item.
    fixture full;
    full.set_level_byte(0, 0x0F);
    EXPECT_EQ(full.heap->allocate_item(0) >> 16, 1u);
    // The page created for it has its own header and its level is recorded.
    const auto bytes = full.bytes();
    ASSERT_EQ(bytes.size(), page + 10);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + page, bytes.end()), hex("02 00 01 00 00 00 02 00 02 00"));
    EXPECT_EQ(bytes[8], 0x0F) << "page 1's level (free space 8166: level 0) in the high nibble";
}

TEST(Heap, APageIsNeverFilledPastItsCapacity) {
    // Two items leave page 0 exactly 5616 bytes long: 2560 bytes free, level 1.
    struct row {
        std::uint64_t request;
        std::uint32_t page;
    };
    for (const row r : {row{2557, 0}, row{2558, 0}, row{2559, 1}}) {
        fixture f;
        f.heap->allocate_item(3000);
        f.heap->allocate_item(2594);
        ASSERT_EQ(f.bytes().size(), 5616u);
        ASSERT_EQ(f.bytes()[8] & 0x0F, 1);
        const auto hid = f.heap->allocate_item(r.request);
        EXPECT_EQ(hid >> 16, r.page) << r.request;
        const auto data = f.bytes();
        EXPECT_LE(r.page == 0 ? data.size() : page, page);
        EXPECT_EQ(f.heap->item_size(hid), r.request);
    }
}

// Allocates items of mixed sizes until the heap has ten pages, checking after
// every allocation that no page outgrows 8176 bytes, that the stored fill
// levels describe the pages, and that every item keeps its bytes.
TEST(Heap, FillsPagesUpToTheBitmapPage) {
    fixture f;
    std::mt19937 rng(1234);
    std::map<pst::heap_id, std::vector<std::uint8_t>> items;
    std::uint32_t salt = 0;
    bool saw_bitmap_page = false;
    while (f.heap->get_node()->ensure_data_tree()->page_count() < 10) {
        const std::uint64_t size = (rng() % 4 == 0) ? rng() % 40 : 200 + rng() % 3381;
        const auto hid = f.heap->allocate_item(size);
        ASSERT_TRUE(items.find(hid) == items.end());
        auto bytes = pattern(size, ++salt);
        f.heap->write_item(hid, bytes, 0);
        items[hid] = bytes;

        auto tree = f.heap->get_node()->ensure_data_tree();
        const auto pages = tree->page_count();
        const auto header = pst::node_impl::read_value<pst::disk::heap_first_header>(tree, 0);
        for (std::uint32_t p = 0; p < pages; ++p) {
            auto page_tree = tree->get_page(p);
            ASSERT_LE(page_tree->size(), page);
            if (p + 1 < pages) {
                ASSERT_EQ(page_tree->size(), page);
            }
            const auto ib = pst::node_impl::read_value<std::uint16_t>(page_tree, 0);
            const auto count = pst::node_impl::read_value<std::uint16_t>(page_tree, ib);
            const std::int64_t used = ib + 6 + 2 * count;
            ASSERT_LE(used, static_cast<std::int64_t>(page));
            const auto level = pst::heap_fill_level_for_free(static_cast<std::int64_t>(page) - used);
            std::uint8_t stored;
            if (p < 8) {
                stored = (header.page_fill_levels[p / 2] >> (p % 2 ? 4 : 0)) & 0x0F;
            } else {
                const auto bitmap = pst::node_impl::read_value<pst::disk::heap_page_fill_header>(tree->get_page(8), 0);
                stored = (bitmap.page_fill_levels[(p - 8) / 2] >> ((p - 8) % 2 ? 4 : 0)) & 0x0F;
            }
            ASSERT_EQ(stored, level) << "page " << p;
        }
        if (pages >= 9 && !saw_bitmap_page) {
            saw_bitmap_page = true;
            // Page 8 starts with the 66-byte bitmap header; its items follow it.
            auto page8 = tree->get_page(8);
            const auto ib = pst::node_impl::read_value<std::uint16_t>(page8, 0);
            const auto count = pst::node_impl::read_value<std::uint16_t>(page8, ib);
            ASSERT_EQ(count, 1u);
            EXPECT_EQ(pst::node_impl::read_value<std::uint16_t>(page8, ib + 4), 66u);
            EXPECT_EQ(hid >> 16, 8u);
            EXPECT_EQ(tree->size(), 8 * page + ib + 8);
        }
    }
    EXPECT_TRUE(saw_bitmap_page);
    for (const auto& [hid, bytes] : items) {
        ASSERT_EQ(f.item(hid), bytes) << std::hex << hid;
    }

    // Saved and reopened through fresh objects, every item reads back.
    f.heap->get_node()->save();
    auto reopened = std::make_shared<pst::heap_impl>(f.db->lookup_node(message_nid), pst::heap_sig_pc);
    for (const auto& [hid, bytes] : items) {
        std::vector<std::uint8_t> out(reopened->item_size(hid));
        reopened->read_item(hid, out, 0);
        ASSERT_EQ(out, bytes) << std::hex << hid;
    }
}

TEST(Heap, NewBitmapPageLayout) {
    fixture f;
    // Mark pages 0-7 full so that each allocation adds a page.
    for (std::uint32_t i = 0; i < 4; ++i) {
        f.set_level_byte(i, 0xFF);
    }
    for (std::uint32_t expected_page = 1; expected_page <= 7; ++expected_page) {
        EXPECT_EQ(f.heap->allocate_item(3580) >> 16, expected_page);
        // Keep the new page out of the choice, too.
        f.set_level_byte(expected_page / 2, 0xFF);
    }
    const auto hid = f.heap->allocate_item(6);
    EXPECT_EQ(hid, 0x80020u);
    const auto data = f.bytes();
    ASSERT_EQ(data.size(), 8 * page + 80);
    std::vector<std::uint8_t> expected = hex("48 00 00*64 00*6 01 00 00 00 42 00 48 00");
    expected[2] = 0x00;  // own level: 8096 bytes free, level 0
    EXPECT_EQ(std::vector<std::uint8_t>(data.begin() + 8 * page, data.end()), expected);
}

TEST(Heap, GrowingAnItemMovesItWhenThePageHasNoRoom) {
    fixture f;
    const auto a = f.heap->allocate_item(3580);
    const auto b = f.heap->allocate_item(3580);
    f.heap->write_item(a, pattern(3580, 1), 0);
    f.heap->write_item(b, pattern(3580, 2), 0);
    ASSERT_EQ(b >> 16, 0u);
    // 994 bytes are free on page 0: level 7 admits growth below 768 bytes.
    EXPECT_EQ(f.heap->resize_item(a, 3580), a);
    const auto small = f.heap->allocate_item(100);
    EXPECT_EQ(f.heap->resize_item(small, 867), small) << "growth of 767 stays in place";
    const auto moved = f.heap->resize_item(small, 867 + 768);
    EXPECT_NE(moved, small);
    EXPECT_EQ(f.heap->item_size(small), 867u) << "the old item stays allocated";
    EXPECT_EQ(f.heap->item_size(moved), 867u + 768);
    EXPECT_EQ(f.item(a), pattern(3580, 1));
    EXPECT_EQ(f.item(b), pattern(3580, 2));
}

TEST(Heap, CorruptPageMapIsRefused) {
    fixture f;
    f.heap->allocate_item(10);
    f.heap->allocate_item(10);
    auto node = f.heap->get_node();
    // Second item's end before its start.
    const auto ib = pst::node_impl::read_value<std::uint16_t>(node->ensure_data_tree(), 0);
    pst::node_impl::write_value<std::uint16_t>(node->ensure_data_tree(), 5, ib + 8, node->data_tree_ref());
    EXPECT_THROW(f.heap->item_size(0x40), pst::database_corrupt);
}

TEST(Heap, APageMapWhoseFirstItemStartsInsideTheHeaderIsRefused) {
    // rgibAlloc[0] below the 12-byte HNHDR: a rebuilt page would be shorter
    // than the header copied into it.
    fixture f;
    auto node = f.heap->get_node();
    const auto ib = pst::node_impl::read_value<std::uint16_t>(node->ensure_data_tree(), 0);
    pst::node_impl::write_value<std::uint16_t>(node->ensure_data_tree(), 0, ib + 4, node->data_tree_ref());
    EXPECT_THROW(f.heap->allocate_item(1), pst::database_corrupt);
    EXPECT_THROW(f.heap->allocate_item(0), pst::database_corrupt);
}

TEST(Heap, HeapOnASubnodeSavesWithItsContainer) {
    auto db = pst::memory_node_database::create();
    const pst::node_id sub_nid = pst::make_nid(pst::nid_type_attachment, 0x400);
    {
        auto top = db->create_node(message_nid, 0);
        auto sub = top->create_subnode(sub_nid);
        pst::heap_impl heap(sub, pst::heap_sig_pc);
        const auto hid = heap.allocate_item(20);
        heap.write_item(hid, pattern(20), 0);
        heap.get_node()->save();
    }
    auto sub = db->lookup_node(message_nid)->lookup_subnode(sub_nid);
    pst::heap_impl heap(sub, pst::heap_sig_pc);
    std::vector<std::uint8_t> out(20);
    heap.read_item(0x20, out, 0);
    EXPECT_EQ(out, pattern(20));
}

}  // namespace
