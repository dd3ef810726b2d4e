// The iterator and lookup rules of the B-tree node interface, over a small
// in-memory tree built for the test.
#include "pst/ndb/btree.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using key_t_ = unsigned int;
using node_t = pst::btree_node<key_t_, key_t_>;
using iter_t = pst::btree_iterator<key_t_, key_t_>;

class test_leaf : public pst::btree_node_leaf<key_t_, key_t_> {
public:
    explicit test_leaf(std::vector<key_t_> keys) : m_keys(std::move(keys)) {}
    const key_t_& get_key(unsigned int pos) const override { return m_keys[pos]; }
    // The value of a record is its key times 10.
    const key_t_& get_value(unsigned int pos) const override {
        m_value = m_keys[pos] * 10;
        return m_value;
    }
    unsigned int num_values() const override { return static_cast<unsigned int>(m_keys.size()); }
    insert_result insert(const key_t_&, const key_t_&) override { throw pst::not_implemented("insert"); }
    std::shared_ptr<node_t> modify(const key_t_&, const key_t_&) override { throw pst::not_implemented("modify"); }
    void remove(const key_t_&) override { throw pst::not_implemented("remove"); }

private:
    std::vector<key_t_> m_keys;
    mutable key_t_ m_value = 0;
};

class test_index : public pst::btree_node_nonleaf<key_t_, key_t_> {
public:
    explicit test_index(std::vector<std::shared_ptr<node_t>> children) : m_children(std::move(children)) {}
    const key_t_& get_key(unsigned int pos) const override { return m_children[pos]->get_key(0); }
    unsigned int num_values() const override { return static_cast<unsigned int>(m_children.size()); }
    std::shared_ptr<node_t> get_child(unsigned int pos) override { return m_children[pos]; }
    std::shared_ptr<const node_t> get_child(unsigned int pos) const override { return m_children[pos]; }
    insert_result insert(const key_t_&, const key_t_&) override { throw pst::not_implemented("insert"); }
    std::shared_ptr<node_t> modify(const key_t_&, const key_t_&) override { throw pst::not_implemented("modify"); }
    void remove(const key_t_&) override { throw pst::not_implemented("remove"); }

private:
    std::vector<std::shared_ptr<node_t>> m_children;
};

std::shared_ptr<node_t> leaf(std::vector<key_t_> keys) { return std::make_shared<test_leaf>(std::move(keys)); }
std::shared_ptr<node_t> index(std::vector<std::shared_ptr<node_t>> children) {
    return std::make_shared<test_index>(std::move(children));
}

key_t_ key_at(const iter_t& it) { return it.m_leaf->get_key(static_cast<unsigned int>(it.m_leaf_pos)); }

std::vector<key_t_> walk_forward(const node_t& root) {
    iter_t it;
    iter_t end;
    pst::btree_begin(root, it);
    pst::btree_end(root, end);
    std::vector<key_t_> keys;
    while (it != end) {
        keys.push_back(key_at(it));
        it.m_leaf->next(it);
    }
    // At the end, next stays there.
    it.m_leaf->next(it);
    EXPECT_TRUE(it == end);
    return keys;
}

std::vector<key_t_> walk_backward(const node_t& root) {
    iter_t it;
    iter_t begin;
    pst::btree_end(root, it);
    pst::btree_begin(root, begin);
    std::vector<key_t_> keys;
    while (it != begin) {
        it.m_leaf->prev(it);
        keys.insert(keys.begin(), key_at(it));
    }
    // At the first record, prev stays there.
    it.m_leaf->prev(it);
    EXPECT_TRUE(it == begin);
    return keys;
}

struct tree_case {
    const char* name;
    std::shared_ptr<node_t> root;
    std::vector<key_t_> keys;
};

std::vector<tree_case> tree_cases() {
    return {
        {"single leaf", leaf({1, 2, 3}), {1, 2, 3}},
        {"one-record leaf", leaf({7}), {7}},
        {"two levels", index({leaf({1, 2}), leaf({5}), leaf({8, 9, 10})}), {1, 2, 5, 8, 9, 10}},
        {"index with one child", index({leaf({4, 6})}), {4, 6}},
        {"three levels, uneven",
         index({index({leaf({1}), leaf({2, 3})}), index({leaf({10, 11})}),
                index({leaf({20}), leaf({30}), leaf({40, 41})})}),
         {1, 2, 3, 10, 11, 20, 30, 40, 41}},
    };
}

TEST(BtreeIteration, WalksEveryShapeBothWays) {
    for (const auto& c : tree_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(walk_forward(*c.root), c.keys);
        EXPECT_EQ(walk_backward(*c.root), c.keys);
    }
}

TEST(BtreeIteration, EmptyLeafBeginEqualsEnd) {
    auto root = leaf({});
    iter_t begin;
    iter_t end;
    pst::btree_begin(*root, begin);
    pst::btree_end(*root, end);
    EXPECT_TRUE(begin == end);
}

TEST(BtreeIteration, NextFromTheLastRecordOfALeafEntersTheNextLeafThroughThePath) {
    auto root = index({leaf({1, 2}), leaf({5, 6})});
    iter_t it;
    pst::btree_begin(*root, it);
    it.m_leaf->next(it);
    ASSERT_EQ(key_at(it), 2u);
    const auto* first_leaf = it.m_leaf;
    it.m_leaf->next(it);
    EXPECT_NE(it.m_leaf, first_leaf);
    EXPECT_EQ(it.m_leaf_pos, 0);
    EXPECT_EQ(key_at(it), 5u);
    ASSERT_EQ(it.m_path.size(), 1u);
    EXPECT_EQ(it.m_path[0].second, 1);
}

TEST(BtreeLookup, FindsEveryKeyAndRefusesAbsentOnes) {
    for (const auto& c : tree_cases()) {
        SCOPED_TRACE(c.name);
        for (key_t_ k : c.keys) {
            EXPECT_EQ(c.root->lookup(k), k * 10);
        }
        for (key_t_ absent : {0u, c.keys.back() + 1, 4u, 12u}) {
            bool present = false;
            for (key_t_ k : c.keys) {
                present = present || k == absent;
            }
            if (present) {
                continue;
            }
            try {
                c.root->lookup(absent);
                ADD_FAILURE() << "found absent key " << absent;
            } catch (const pst::key_not_found<key_t_>& e) {
                EXPECT_EQ(e.get_key(), absent);
            }
        }
    }
}

TEST(BtreeLookup, BinarySearchPositions) {
    auto node = leaf({10, 20, 30});
    const struct {
        key_t_ key;
        int expected;
    } rows[] = {{5, -1}, {10, 0}, {15, 0}, {25, 1}, {30, 2}, {35, 2}};
    for (const auto& r : rows) {
        EXPECT_EQ(node->binary_search(r.key), r.expected) << r.key;
    }
    EXPECT_EQ(leaf({})->binary_search(1), -1);
    // Keys compare as unsigned integers.
    EXPECT_EQ(leaf({1, 0x80000000u})->binary_search(0x80000000u), 1);
}

}  // namespace
