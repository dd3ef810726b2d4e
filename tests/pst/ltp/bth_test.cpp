#include "tests/pst/ltp_test_support.h"

#include "pst/ltp/bth.h"
#include "pst/ltp/property_bag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <stdexcept>

using namespace pst;
using ltp_test::database_fixture;
using ltp_test::item_bytes;
using ltp_test::iterate;
using ltp_test::make_tree_header;
using ltp_test::read_raw_tree;

namespace {

using prop_root = bth_node<std::uint16_t, disk::prop_entry>;

template <typename K, typename V>
std::shared_ptr<bth_node<K, V>> insert(std::shared_ptr<bth_node<K, V>> root, K key, V value) {
    auto result = root->insert(key, value);
    EXPECT_FALSE(result.second);
    return std::dynamic_pointer_cast<bth_node<K, V>>(result.first);
}

// The header always names the root's item and level.
template <typename K, typename V>
void expect_header_names_root(heap_impl& heap, heap_id header_hid, const bth_node<K, V>& root, bool empty) {
    const disk::bth_header header = read_bth_header(heap, header_hid);
    if (empty) {
        EXPECT_EQ(header.hidRoot, 0u);
        EXPECT_EQ(header.bIdxLevels, 0u);
    } else {
        EXPECT_EQ(header.hidRoot, root.get_id());
        EXPECT_EQ(header.bIdxLevels, root.get_level());
    }
}

disk::prop_entry entry(std::uint32_t v) { return {0x0003, v}; }

// A heap with a property-form tree in a fresh node.
struct prop_tree_fixture : database_fixture {
    std::shared_ptr<heap_impl> heap = std::make_shared<heap_impl>(fresh_node(), heap_sig_pc);
    heap_id header = create_bth(*heap);
    std::shared_ptr<prop_root> root = open_bth<std::uint16_t, disk::prop_entry>(heap, header);

    // The tree as a reader finds it after the node was saved and read again.
    std::pair<std::shared_ptr<heap_impl>, std::shared_ptr<prop_root>> reopen() {
        heap->get_node()->save();
        auto fresh = std::make_shared<heap_impl>(fresh_node(), heap_sig_pc);
        return {fresh, open_bth<std::uint16_t, disk::prop_entry>(fresh, header)};
    }
};

}  // namespace

TEST(BthOpen, RefusesHeadersOfAnotherFormOrSignature) {
    database_fixture f;
    auto heap = std::make_shared<heap_impl>(f.fresh_node(), heap_sig_pc);
    const heap_id prop_form = create_bth(*heap);
    EXPECT_EQ(item_bytes(*heap, prop_form), (std::vector<std::uint8_t>{0xB5, 2, 6, 0, 0, 0, 0, 0}));
    const heap_id narrow_values = make_tree_header(*heap, 4, 2);
    const heap_id not_a_tree = heap->allocate_item(8);
    heap->write_item(not_a_tree, {0xBC, 2, 6, 0, 0, 0, 0, 0}, 0);

    try {
        open_bth<std::uint32_t, std::uint32_t>(heap, prop_form);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "invalid key size");
    }
    try {
        open_bth<std::uint32_t, std::uint32_t>(heap, narrow_values);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "invalid entry size");
    }
    EXPECT_NO_THROW((open_bth<std::uint32_t, std::uint16_t>(heap, narrow_values)));
    // The heap opens the trees it holds itself.
    EXPECT_EQ((heap->open_bth<std::uint16_t, disk::prop_entry>(prop_form)->num_values()), 0u);
    EXPECT_THROW((heap->open_bth<std::uint32_t, std::uint32_t>(prop_form)), std::logic_error);
    try {
        open_bth<std::uint16_t, disk::prop_entry>(heap, not_a_tree);
        FAIL() << "no error";
    } catch (const sig_mismatch& e) {
        EXPECT_STREQ(e.what(), "bth_signature expected");
        EXPECT_EQ(e.get_actual(), 0xBCu);
        EXPECT_EQ(e.get_expected(), 0xB5u);
        EXPECT_EQ(e.get_id(), not_a_tree);
        EXPECT_EQ(e.get_location(), 0u);
    }
}

TEST(BthOpen, AnIndexEntryNamingItsOwnNodeOrAnotherNodeOfTheTreeIsRefused) {
    // Index items laid out by hand in a property-form tree: entries of
    // (property id, child heap id), one leaf item with two records.
    struct shape_case {
        const char* name;
        std::uint8_t levels;
        // The entries of the root and of one more index item; "root" and
        // "other" stand for those two items, "leaf" for the leaf.
        std::vector<const char*> root_entries;
        std::vector<const char*> other_entries;
    };
    for (const shape_case& c : {
             shape_case{"an entry naming its own node", 1, {"root"}, {}},
             // 40 levels of two entries naming the root itself: 2^40 visits without the check.
             shape_case{"two entries naming their own node, 40 levels", 40, {"root", "root"}, {}},
             shape_case{"a node naming the node above it", 3, {"other"}, {"root"}},
             shape_case{"two entries naming one leaf", 1, {"leaf", "leaf"}, {}},
             shape_case{"two levels sharing a child", 2, {"other", "other"}, {"leaf"}},
         }) {
        prop_tree_fixture f;
        const heap_id leaf = f.heap->allocate_item(16);
        f.heap->write_item(leaf, {0x01, 0x00, 0x03, 0x00, 0x07, 0, 0, 0, 0x02, 0x00, 0x03, 0x00, 0x08, 0, 0, 0}, 0);
        const heap_id root = f.heap->allocate_item(6 * c.root_entries.size());
        const heap_id other = f.heap->allocate_item(6 * std::max<std::size_t>(c.other_entries.size(), 1));
        auto entries = [&](const std::vector<const char*>& names) {
            std::vector<std::uint8_t> bytes;
            for (const char* name : names) {
                const std::string n = name;
                const heap_id hid = n == "root" ? root : n == "other" ? other : leaf;
                bytes.insert(bytes.end(), {0x01, 0x00});
                for (int shift = 0; shift < 32; shift += 8) {
                    bytes.push_back(static_cast<std::uint8_t>(hid >> shift));
                }
            }
            return bytes;
        };
        f.heap->write_item(root, entries(c.root_entries), 0);
        if (!c.other_entries.empty()) {
            f.heap->write_item(other, entries(c.other_entries), 0);
        }
        write_bth_header(*f.heap, f.header, {disk::bth_signature, 2, 6, c.levels, root});
        set_heap_user_root(*f.heap, f.header);
        f.heap->get_node()->save();

        property_bag bag(f.fresh_node());
        EXPECT_THROW(bag.get_prop_list(), database_corrupt) << c.name;
        auto [heap, fresh] = f.reopen();
        EXPECT_THROW(iterate(*fresh), database_corrupt) << c.name;
    }
}

TEST(BthInsert, FirstRecordGetsAnItemNamedByTheHeader) {
    prop_tree_fixture f;
    EXPECT_EQ(f.root->num_values(), 0u);
    try {
        f.root->lookup(0x3001);
        FAIL() << "no error";
    } catch (const key_not_found<std::uint16_t>& e) {
        EXPECT_EQ(e.get_key(), 0x3001);
    }
    f.root = insert(f.root, std::uint16_t{0x3001}, disk::prop_entry{0x001F, 0x40});
    const disk::bth_header header = read_bth_header(*f.heap, f.header);
    EXPECT_NE(header.hidRoot, 0u);
    EXPECT_EQ(header.bIdxLevels, 0u);
    // The leaf record: property id, property type, value or HNID.
    EXPECT_EQ(item_bytes(*f.heap, header.hidRoot),
              (std::vector<std::uint8_t>{0x01, 0x30, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00}));
}

TEST(BthInsert, AscendingKeysSplitTheRootLeafAt448) {
    prop_tree_fixture f;
    for (std::uint16_t k = 1; k <= 448; ++k) {
        f.root = insert(f.root, k, entry(k));
    }
    auto [heap, root] = f.reopen();
    const auto raw = read_raw_tree(*heap, f.header);
    EXPECT_EQ(raw.levels, 1u);
    EXPECT_EQ(raw.leaf_sizes, (std::vector<std::size_t>{447, 1}));
    ASSERT_EQ(root->num_values(), 2u);
    EXPECT_EQ(root->get_key(0), 1);
    EXPECT_EQ(root->get_key(1), 448);
    EXPECT_EQ(raw.records.size(), 448u);
    EXPECT_EQ(root->lookup(448).dwValueHnid, 448u);
}

TEST(BthInsert, NarrowValueFormAlsoSplitsItsRootLeafAt448) {
    database_fixture f;
    auto heap = std::make_shared<heap_impl>(f.fresh_node(), heap_sig_tc);
    const heap_id header = make_tree_header(*heap, 4, 2);
    auto root = open_bth<std::uint32_t, std::uint16_t>(heap, header);
    for (std::uint32_t k = 0; k < 447; ++k) {
        root = insert(root, k * 10, static_cast<std::uint16_t>(k));
    }
    EXPECT_EQ(read_raw_tree(*heap, header).levels, 0u);
    root = insert(root, std::uint32_t{5000}, std::uint16_t{447});
    const auto raw = read_raw_tree(*heap, header);
    EXPECT_EQ(raw.levels, 1u);
    EXPECT_EQ(raw.leaf_sizes, (std::vector<std::size_t>{447, 1}));
}

TEST(BthInsert, KeyAlreadyPresentIsReplacedInPlaceEvenInAFullLeaf) {
    prop_tree_fixture f;
    for (std::uint16_t k = 1; k <= 447; ++k) {
        f.root = insert(f.root, k, entry(k));
    }
    f.root = insert(f.root, std::uint16_t{200}, entry(9999));
    EXPECT_EQ(read_raw_tree(*f.heap, f.header).levels, 0u);
    EXPECT_EQ(f.root->num_values(), 447u);

    // Two full leaves: replacing a key of the full left child neither
    // makes a sibling nor a second record for the key.
    for (std::uint16_t k = 448; k <= 894; ++k) {
        f.root = insert(f.root, k, entry(k));
    }
    ASSERT_EQ(read_raw_tree(*f.heap, f.header).leaf_sizes, (std::vector<std::size_t>{447, 447}));
    f.root = insert(f.root, std::uint16_t{10}, entry(7777));
    auto [heap, root] = f.reopen();
    const auto raw = read_raw_tree(*heap, f.header);
    EXPECT_EQ(raw.leaf_sizes, (std::vector<std::size_t>{447, 447}));
    EXPECT_EQ(root->lookup(10).dwValueHnid, 7777u);
    EXPECT_EQ(root->lookup(200).dwValueHnid, 9999u);
}

TEST(BthInsert, KeyInsideAFullLeafSplitsItWhereTheKeyGoes) {
    struct split_case {
        std::uint16_t key;
        std::vector<std::size_t> leaves;
    };
    // A full leaf of the keys 10, 20, ..., 4470.
    for (const split_case& c : {split_case{15, {1, 447}}, split_case{2005, {200, 248}}, split_case{5, {1, 447}},
                                split_case{4465, {446, 2}}}) {
        prop_tree_fixture f;
        for (std::uint16_t k = 1; k <= 447; ++k) {
            f.root = insert(f.root, static_cast<std::uint16_t>(k * 10), entry(k));
        }
        f.root = insert(f.root, c.key, entry(c.key));
        auto [heap, root] = f.reopen();
        const auto raw = read_raw_tree(*heap, f.header);
        EXPECT_EQ(raw.leaf_sizes, c.leaves) << "key " << c.key;
        EXPECT_EQ(raw.records.size(), 448u);
        EXPECT_EQ(root->lookup(c.key).dwValueHnid, c.key);
        EXPECT_EQ(iterate(*root).size(), 448u);
    }
}

TEST(BthInsert, NodeNotOwnedBySharedPointerFailsBeforeAnyChange) {
    database_fixture f;
    auto heap = std::make_shared<heap_impl>(f.fresh_node(), heap_sig_pc);
    const heap_id header = create_bth(*heap);
    bth_leaf_node<std::uint16_t, disk::prop_entry> loose(heap, 0, header, {});
    EXPECT_THROW(loose.insert(1, entry(1)), std::bad_weak_ptr);
    EXPECT_EQ(read_bth_header(*heap, header).hidRoot, 0u);
    EXPECT_EQ(loose.num_values(), 0u);
}

TEST(BthRemove, ErrorsForAbsentKeys) {
    prop_tree_fixture f;
    for (std::uint16_t k = 10; k <= 4480; k += 10) {
        f.root = insert(f.root, k, entry(k));
    }
    ASSERT_EQ(f.root->get_level(), 1u);
    // Below the first key of an index node.
    EXPECT_THROW(f.root->remove(5), key_not_found<std::uint16_t>);
    EXPECT_THROW(f.root->modify(5, entry(1)), key_not_found<std::uint16_t>);
    // Inside a leaf's range but not held by it.
    try {
        f.root->remove(15);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid key");
    }
    try {
        f.root->modify(15, entry(1));
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "invalid key");
    }
    EXPECT_EQ(read_raw_tree(*f.heap, f.header).records.size(), 448u);
}

TEST(BthRemove, LastRecordOfALowerLeafLeavesItsParent) {
    prop_tree_fixture f;
    for (std::uint16_t k = 1; k <= 448; ++k) {
        f.root = insert(f.root, k, entry(k));
    }
    f.root->remove(448);
    auto [heap, root] = f.reopen();
    const auto raw = read_raw_tree(*heap, f.header);
    EXPECT_EQ(raw.leaf_sizes, (std::vector<std::size_t>{447}));
    EXPECT_THROW(root->lookup(448), key_not_found<std::uint16_t>);
    EXPECT_EQ(iterate(*root).size(), 447u);
}

TEST(BthRemove, FirstRecordOfALowerLeafUpdatesItsParentKey) {
    prop_tree_fixture f;
    for (std::uint16_t k = 1; k <= 450; ++k) {
        f.root = insert(f.root, k, entry(k));
    }
    f.root->remove(448);  // first record of the right leaf
    auto [heap, root] = f.reopen();
    EXPECT_EQ(root->get_key(1), 449);  // read_raw_tree checks the same on the items
    EXPECT_EQ(read_raw_tree(*heap, f.header).records.size(), 449u);
}

TEST(BthRemove, OnlyRecordOfTheRootLeafEmptiesTheHeaderAndTheTreeTakesNewKeys) {
    prop_tree_fixture f;
    f.root = insert(f.root, std::uint16_t{7}, entry(7));
    f.root->remove(7);
    const disk::bth_header header = read_bth_header(*f.heap, f.header);
    EXPECT_EQ(header.hidRoot, 0u);
    EXPECT_EQ(header.bIdxLevels, 0u);
    EXPECT_TRUE(iterate(*f.root).empty());
    f.root = insert(f.root, std::uint16_t{8}, entry(8));
    auto [heap, root] = f.reopen();
    EXPECT_EQ(root->lookup(8).dwValueHnid, 8u);
}

// ---------------------------------------------------------------------------
// Model tests, in every form: the tree against a std::map.

template <typename K, typename V>
struct form_traits;
template <>
struct form_traits<std::uint16_t, disk::prop_entry> {
    static constexpr std::uint8_t key_size = 2, value_size = 6, client = heap_sig_pc;
    static disk::prop_entry value(std::uint32_t v) { return {0x0003, v}; }
    static std::uint32_t raw(const disk::prop_entry& e) { return e.dwValueHnid; }
    static constexpr std::uint32_t key_limit = 0x10000;
};
template <>
struct form_traits<std::uint32_t, std::uint16_t> {
    static constexpr std::uint8_t key_size = 4, value_size = 2, client = heap_sig_tc;
    static std::uint16_t value(std::uint32_t v) { return static_cast<std::uint16_t>(v); }
    static std::uint32_t raw(std::uint16_t v) { return v; }
    static constexpr std::uint32_t key_limit = 0xFFFFFFFF;
};
template <>
struct form_traits<std::uint32_t, std::uint32_t> {
    static constexpr std::uint8_t key_size = 4, value_size = 4, client = heap_sig_tc;
    static std::uint32_t value(std::uint32_t v) { return v; }
    static std::uint32_t raw(std::uint32_t v) { return v; }
    static constexpr std::uint32_t key_limit = 0xFFFFFFFF;
};

template <typename Form>
class BthModel : public ::testing::Test {
protected:
    using K = typename Form::first_type;
    using V = typename Form::second_type;
    using traits = form_traits<K, V>;
    using root_ptr = std::shared_ptr<bth_node<K, V>>;

    void SetUp() override {
        heap = std::make_shared<heap_impl>(f.fresh_node(), traits::client);
        header = make_tree_header(*heap, traits::key_size, traits::value_size);
        root = open_bth<K, V>(heap, header);
    }

    void put(K key, std::uint32_t v) {
        const heap_id old_root = root->get_id();
        const auto old_level = root->get_level();
        root = insert(root, key, traits::value(v));
        if (old_root != 0 && root->get_level() == old_level && root->get_id() != old_root) {
            ++root_moves;
        }
        model[key] = static_cast<std::uint32_t>(traits::raw(traits::value(v)));
        expect_header_names_root(*heap, header, *root, false);
    }

    void erase(K key) {
        root->remove(key);
        model.erase(key);
        expect_header_names_root(*heap, header, *root, model.empty());
    }

    // Saves the node, reads the tree back through fresh objects and compares
    // it, record by record, with the model; the tree in use continues.
    void check_reopened() {
        heap->get_node()->save();
        auto fresh_heap = std::make_shared<heap_impl>(f.fresh_node(), traits::client);
        auto fresh = open_bth<K, V>(fresh_heap, header);
        const auto raw = read_raw_tree(*fresh_heap, header);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expected(model.begin(), model.end());
        ASSERT_EQ(raw.records, expected);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> walked;
        for (const auto& [k, v] : iterate(*fresh)) {
            walked.emplace_back(k, traits::raw(v));
        }
        ASSERT_EQ(walked, expected);
        for (const auto& [k, v] : model) {
            ASSERT_EQ(traits::raw(fresh->lookup(static_cast<K>(k))), v);
        }
        levels = raw.levels;
    }

    database_fixture f;
    std::shared_ptr<heap_impl> heap;
    heap_id header = 0;
    root_ptr root;
    std::map<std::uint32_t, std::uint32_t> model;
    unsigned levels = 0;
    // Insertions that moved the root's item without a split.
    unsigned root_moves = 0;
};

using forms = ::testing::Types<std::pair<std::uint16_t, disk::prop_entry>, std::pair<std::uint32_t, std::uint16_t>,
                               std::pair<std::uint32_t, std::uint32_t>>;
TYPED_TEST_SUITE(BthModel, forms);

TYPED_TEST(BthModel, RandomOrderInsertsReplacementsAndRemovals) {
    using K = typename TestFixture::K;
    std::mt19937 rng(20240611);
    std::vector<K> keys;
    std::uniform_int_distribution<std::uint32_t> pick(0, TestFixture::traits::key_limit - 1);
    std::map<std::uint32_t, bool> seen;
    while (keys.size() < 2000) {
        const std::uint32_t k = pick(rng);
        if (!seen[k]) {
            seen[k] = true;
            keys.push_back(static_cast<K>(k));
        }
    }

    for (std::size_t i = 0; i < keys.size(); ++i) {
        this->put(keys[i], static_cast<std::uint32_t>(i + 1));
        if ((i + 1) % 100 == 0) {
            this->check_reopened();
        }
    }
    EXPECT_GE(this->levels, 1u);
    // The heap moved the root's item at least once (the header followed it).
    EXPECT_GT(this->root_moves, 0u);

    // Existing keys get new values; nothing is added.
    std::shuffle(keys.begin(), keys.end(), rng);
    for (std::size_t i = 0; i < 700; ++i) {
        this->put(keys[i], static_cast<std::uint32_t>(50000 + i));
    }
    this->check_reopened();
    EXPECT_EQ(this->model.size(), 2000u);

    std::shuffle(keys.begin(), keys.end(), rng);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        this->erase(keys[i]);
        if ((i + 1) % 100 == 0) {
            this->check_reopened();
        }
    }
    const disk::bth_header header = read_bth_header(*this->heap, this->header);
    EXPECT_EQ(header.hidRoot, 0u);
    EXPECT_EQ(header.bIdxLevels, 0u);

    // The emptied tree takes keys again.
    this->put(keys[0], 1);
    this->put(keys[1], 2);
    this->check_reopened();
}

// Each key lands in the full leaf right behind the previous one, so every
// insertion makes a leaf: the root index overflows and the tree gets a third
// level. Then the lower leaves are emptied again.
TYPED_TEST(BthModel, RootIndexOverflowAddsALevelAndEmptiedLeavesLeaveTheirParents) {
    using K = typename TestFixture::K;
    this->put(0, 1);
    for (std::uint32_t k = 0; k < 446; ++k) {
        this->put(static_cast<K>(1000 + 100 * k), k + 2);
    }
    std::uint32_t x = 1;
    while (this->root->get_level() < 2) {
        ASSERT_LT(x, 1000u);
        this->put(static_cast<K>(x), x);
        ++x;
    }
    this->check_reopened();
    EXPECT_EQ(this->levels, 2u);

    for (std::uint32_t k = 0; k < 446; k += 3) {
        this->put(static_cast<K>(1050 + 100 * k), k);
    }
    this->check_reopened();
    for (std::uint32_t y = 1; y < x; ++y) {
        this->erase(static_cast<K>(y));
        if (y % 97 == 0) {
            this->check_reopened();
        }
    }
    this->check_reopened();
}
