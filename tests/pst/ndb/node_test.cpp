// The node layer over the in-memory database: data access edge cases,
// sub-nodes, saving order, sharing blocks with a template, node ids.
#include "pst/ndb/memory_database.h"
#include "pst/pst_file.h"
#include "pst/pst_folder.h"
#include "pst/ndb/node.h"
#include "tests/pst/pst_test_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace {

using pst_test::pattern;
using pst_test::read_all;
using pst_test::recording_database;
using pst_test::write_all;

constexpr std::uint64_t page = pst::page_size;
constexpr pst::node_id message_nid = pst::make_nid(pst::nid_type_normal_message, 0x10000);
constexpr pst::node_id folder_nid = pst::make_nid(0x02, 0x400);

pst::node_id ltp(std::uint32_t index) { return pst::make_nid(pst::nid_type_ltp, index); }

template <typename F>
std::string out_of_range_text(F&& f) {
    try {
        f();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    return "no error";
}

TEST(NodeData, ReadAndWriteEdgesOfTheData) {
    auto db = pst::memory_node_database::create();
    auto n = db->create_node(message_nid, folder_nid);
    write_all(*n, pattern(10));
    auto tree = n->ensure_data_tree();
    struct row {
        std::size_t buffer;
        std::uint32_t offset;
        std::string result;  // bytes read, or the error text
    };
    const row rows[] = {
        {0, 0, "0"}, {0, 10, "0"}, {0, 99, "0"}, {1, 10, "offset >= size()"}, {1, 9, "1"}, {4, 8, "2"}, {10, 0, "10"},
    };
    for (const auto& r : rows) {
        std::vector<std::uint8_t> buffer(r.buffer);
        std::string result;
        try {
            result = std::to_string(pst::node_impl::read_data(tree, buffer, r.offset));
        } catch (const std::out_of_range& e) {
            result = e.what();
        }
        EXPECT_EQ(result, r.result) << r.buffer << " bytes at " << r.offset;
    }
    // A two-byte record ending at the last byte is read; one byte later it is refused.
    EXPECT_NO_THROW(pst::node_impl::read_value<std::uint16_t>(tree, 8));
    EXPECT_EQ(out_of_range_text([&] { pst::node_impl::read_value<std::uint16_t>(tree, 9); }),
              "sizeof(T) + offset >= size()");
    EXPECT_EQ(out_of_range_text([&] { pst::node_impl::read_value<std::uint16_t>(tree, 10); }), "offset >= size()");
    EXPECT_EQ(out_of_range_text([&] { pst::node_impl::write_value<std::uint32_t>(tree, 1u, 7, n->data_tree_ref()); }),
              "sizeof(T) + offset >= size()");
    EXPECT_EQ(out_of_range_text([&] { pst::node_impl::write_data(tree, {1}, 10, n->data_tree_ref()); }),
              "offset >= size()");
    EXPECT_EQ(pst::node_impl::write_data(tree, {}, 99, n->data_tree_ref()), 0u);

    pst::node_impl::write_value<std::uint16_t>(n->ensure_data_tree(), 0xBEEF, 8, n->data_tree_ref());
    EXPECT_EQ(pst::node_impl::read_value<std::uint16_t>(n->ensure_data_tree(), 8), 0xBEEF);
}

TEST(NodeData, ACopiedNodeWritesIntoItsOwnTree) {
    auto db = pst::memory_node_database::create();
    pst::node original = db->create_node(message_nid, folder_nid);
    write_all(*original, pattern(3 * page, 1));
    original->save();
    const pst::block_id written = original->get_data_id();
    const auto block_before = db->block_bytes(written);

    pst::node copy = original;
    ASSERT_NE(copy.get_impl(), original.get_impl());
    EXPECT_EQ(copy->ensure_data_tree(), original->ensure_data_tree());
    copy->write(pattern(20, 2), static_cast<std::uint32_t>(page - 10));

    // The written tree and its block are untouched; the copy has a replacement.
    EXPECT_EQ(read_all(*original), pattern(3 * page, 1));
    EXPECT_EQ(db->block_bytes(written), block_before);
    EXPECT_NE(copy->get_data_id(), written);
    EXPECT_EQ(copy->ensure_data_tree()->m_stored_bid, written);
    EXPECT_EQ(copy->ensure_data_tree()->m_location, 0u);

    copy->save();
    EXPECT_TRUE(db->is_released(written));
    // A released block stays readable for whoever still holds it.
    EXPECT_EQ(read_all(*original), pattern(3 * page, 1));
    auto old_tree = db->read_data_tree(db, written);
    std::vector<std::uint8_t> old_bytes(old_tree->size());
    old_tree->read(old_bytes.data(), old_bytes.size(), 0);
    EXPECT_EQ(old_bytes, pattern(3 * page, 1));

    auto expected = pattern(3 * page, 1);
    const auto patch = pattern(20, 2);
    std::copy(patch.begin(), patch.end(), expected.begin() + static_cast<std::ptrdiff_t>(page - 10));
    EXPECT_EQ(read_all(*db->lookup_node(message_nid)), expected);
}

TEST(Subnodes, CreateLookupAndDuplicates) {
    auto db = pst::memory_node_database::create();
    auto top = db->create_node(message_nid, folder_nid);
    try {
        top->lookup_subnode(0x692);
        ADD_FAILURE() << "absent sub-node found";
    } catch (const pst::key_not_found<unsigned int>& e) {
        EXPECT_EQ(e.get_key(), 0x692u);
    }
    auto first = top->create_subnode(0x692);
    auto second = top->create_subnode(0x692);  // not saved yet: still allowed
    EXPECT_EQ(second.get_id(), 0x692u);
    EXPECT_FALSE(first->is_subnode() == false);
    EXPECT_EQ(first->get_container(), top.get_impl());

    write_all(*first, pattern(40));
    top->save_subnode(first.get_impl());
    try {
        top->create_subnode(0x692);
        ADD_FAILURE() << "duplicate sub-node created";
    } catch (const pst::duplicate_key<unsigned int>& e) {
        EXPECT_EQ(e.get_key(), 0x692u);
        EXPECT_STREQ(e.what(), "Node already exists");
    }
    auto found = top->lookup_subnode(0x692);
    EXPECT_NE(found.get_impl(), top->lookup_subnode(0x692).get_impl()) << "every lookup makes a new object";
    EXPECT_EQ(read_all(*found), pattern(40));
    EXPECT_EQ(found->get_parent_id(), 0u);
}

TEST(Subnodes, NodeMethodsNeedAnOwningSharedPointer) {
    auto db = pst::memory_node_database::create();
    pst::node_impl loose(db, message_nid, 0, 0, folder_nid);
    EXPECT_THROW(loose.create_subnode(0x21), std::bad_weak_ptr);
    auto owned = db->create_node(folder_nid, 0);
    owned->create_subnode(0x21)->save();
    pst::node_impl loose_copy(*owned);
    EXPECT_THROW(loose_copy.lookup_subnode(0x21), std::bad_weak_ptr);
}

TEST(Save, NestedSubnodeSavesUpwardsAndUpdatesTheNodeBtreeBeforeBlocks) {
    auto db = recording_database::create();
    auto top = db->create_node(message_nid, folder_nid);
    auto attachment = top->create_subnode(pst::make_nid(pst::nid_type_attachment, 0x400));
    auto embedded = attachment->create_subnode(pst::make_nid(pst::nid_type_normal_message, 0x400));
    write_all(*embedded, pattern(100, 3));
    db->m_calls.clear();
    embedded->save();

    // embedded: its data block; attachment: its sub-node block; then the top
    // node saves itself: node B-tree first, then its sub-node block.
    const std::vector<std::string> expected = {
        "data block",
        "bbt 1",  // embedded's new data block entered
        "subnode block",
        "bbt 1",  // attachment's sub-node tree
        "nbt " + std::to_string(message_nid),
        "subnode block",
        "bbt 1",  // the top node's sub-node tree
    };
    EXPECT_EQ(db->m_calls, std::vector<std::string>(expected.begin(), expected.end()));

    auto reopened = db->lookup_node(message_nid);
    EXPECT_EQ(reopened->get_parent_id(), folder_nid);
    auto a = reopened->lookup_subnode(attachment.get_id());
    auto e = a->lookup_subnode(embedded.get_id());
    EXPECT_EQ(read_all(*e), pattern(100, 3));
    EXPECT_EQ(reopened->total_size(), 100u);
}

TEST(Save, UnchangedTopLevelNodeOnlyUpdatesTheNodeBtree) {
    auto db = recording_database::create();
    auto n = db->create_node(message_nid, folder_nid);
    write_all(*n, pattern(10));
    n->save();
    db->m_calls.clear();
    auto again = db->lookup_node(message_nid);
    again->save();
    EXPECT_EQ(db->m_calls, std::vector<std::string>{"nbt " + std::to_string(message_nid)});
}

TEST(Save, BothTreesChangedEnterBothAndReleaseTheReplacedBlocks) {
    auto db = recording_database::create();
    auto n = db->create_node(message_nid, folder_nid);
    write_all(*n, pattern(10, 1));
    n->create_subnode(ltp(0x400))->save();
    auto before = db->lookup_node(message_nid);
    const auto old_data = before->get_data_id();
    const auto old_sub = before->get_sub_id();

    auto changed = db->lookup_node(message_nid);
    changed->write(pattern(10, 2), 0);
    auto child = changed->create_subnode(ltp(0x401));
    write_all(*child, pattern(5));
    changed->save_subnode(child.get_impl());
    db->m_bbt_lists.clear();
    changed->save();

    // The data tree's records are handed over with both lists; a record
    // handed over twice has the effect of one.
    ASSERT_EQ(db->m_bbt_lists.size(), 2u);
    EXPECT_EQ(db->m_bbt_lists[0].size(), 2u);
    EXPECT_EQ(db->m_bbt_lists[1].size(), 4u);
    const auto new_data = changed->get_data_id();
    const auto new_sub = changed->get_sub_id();
    EXPECT_TRUE(db->is_released(old_data));
    EXPECT_TRUE(db->is_released(old_sub));
    EXPECT_EQ(db->bbt_entry(new_data)->ref_count, 2u);
    EXPECT_EQ(db->bbt_entry(new_sub)->ref_count, 2u);
    EXPECT_EQ(*db->nbt_entry(message_nid), (pst::nbt_record{message_nid, new_data, new_sub, folder_nid}));

    // Applying one list again changes nothing.
    const auto entry_before = *db->bbt_entry(new_sub);
    db->apply_bbt_updates(db->m_bbt_lists[1]);
    EXPECT_EQ(*db->bbt_entry(new_sub), entry_before);
    EXPECT_TRUE(db->is_released(old_data));

    auto reopened = db->lookup_node(message_nid);
    EXPECT_EQ(read_all(*reopened), pattern(10, 2));
    EXPECT_EQ(read_all(*reopened->lookup_subnode(ltp(0x401))), pattern(5));
    EXPECT_NO_THROW(reopened->lookup_subnode(ltp(0x400)));
}

// Messages made from one template share its blocks; each then changes its
// own copy, and the template keeps its bytes.
TEST(ShareBlocks, MessagesFromOneTemplateChangeIndependently) {
    auto db = pst::memory_node_database::create();
    const pst::node_id template_nid = 0x671;
    {
        auto t = db->create_node(template_nid, 0);
        write_all(*t, pattern(2 * page + 100, 9));  // an XBLOCK with three leaves
        auto row = t->create_subnode(ltp(0x400));
        write_all(*row, pattern(30, 10));
        t->save_subnode(row.get_impl());
        t->save();
    }
    const auto template_data = db->lookup_node(template_nid)->get_data_id();
    const auto template_block = db->block_bytes(template_data);

    std::vector<pst::node> messages;
    for (std::uint32_t m = 0; m < 3; ++m) {
        auto msg = db->create_node(pst::make_nid(pst::nid_type_normal_message, 0x20000 + m), folder_nid);
        auto t = db->lookup_node(template_nid);  // trees not loaded: sharing loads them
        msg->share_blocks_from(*t);
        EXPECT_EQ(read_all(*msg), pattern(2 * page + 100, 9));
        msg->save();
        messages.push_back(msg);
    }
    for (std::uint32_t round = 0; round < 2; ++round) {
        for (std::uint32_t m = 0; m < 3; ++m) {
            auto& msg = messages[m];
            msg->write(pattern(50, 100 + m * 10 + round), static_cast<std::uint32_t>(page - 25));
            auto sub = msg->lookup_subnode(ltp(0x400));
            sub->write(pattern(30, 200 + m * 10 + round), 0);
            sub->save();
        }
    }
    for (std::uint32_t m = 0; m < 3; ++m) {
        auto expected = pattern(2 * page + 100, 9);
        const auto patch = pattern(50, 100 + m * 10 + 1);
        std::copy(patch.begin(), patch.end(), expected.begin() + static_cast<std::ptrdiff_t>(page - 25));
        auto reopened = db->lookup_node(messages[m].get_id());
        EXPECT_EQ(read_all(*reopened), expected) << m;
        EXPECT_EQ(read_all(*reopened->lookup_subnode(ltp(0x400))), pattern(30, 200 + m * 10 + 1));
    }
    auto t = db->lookup_node(template_nid);
    EXPECT_EQ(t->get_data_id(), template_data);
    EXPECT_EQ(db->block_bytes(template_data), template_block);
    EXPECT_EQ(read_all(*t), pattern(2 * page + 100, 9));
    EXPECT_EQ(read_all(*t->lookup_subnode(ltp(0x400))), pattern(30, 10));
}

TEST(ShareBlocks, SharedTreesAreResetToUnstoredAndSeenByBothNodes) {
    auto db = pst::memory_node_database::create();
    auto t = db->create_node(0x692, 0);
    write_all(*t, pattern(12));
    t->save();
    auto source = db->lookup_node(0x692);
    auto target = db->create_node(message_nid, folder_nid);
    target->share_blocks_from(*source);
    EXPECT_EQ(target->ensure_data_tree(), source->ensure_data_tree());
    EXPECT_EQ(source->ensure_data_tree()->m_stored_bid, 0u);
    EXPECT_TRUE(source->ensure_data_tree()->m_modified);
    EXPECT_EQ(target->get_data_id(), t->get_data_id());
    // An empty sub-node tree is shared without being marked modified.
    EXPECT_FALSE(target->ensure_subnode_tree()->m_modified);

    target->save();
    EXPECT_EQ(db->nbt_entry(message_nid)->data_bid, t->get_data_id());
    EXPECT_EQ(read_all(*db->lookup_node(message_nid)), pattern(12));
}

struct model_node {
    std::vector<std::uint8_t> data;
    std::map<pst::node_id, model_node> children;
};

void build(pst::node_impl& n, const model_node& model) {
    write_all(n, model.data);
    for (const auto& [nid, child_model] : model.children) {
        auto child = n.create_subnode(nid);
        build(*child, child_model);
        n.save_subnode(child.get_impl());
    }
}

void compare(pst::node_impl& n, const model_node& model, const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_EQ(read_all(n), model.data);
    std::vector<pst::node_id> ids;
    for (auto it = n.subnode_begin(), end = n.subnode_end(); it != end; ++it) {
        ids.push_back(it->nid);
        auto child = n.subnode_at(it);
        compare(*child, model.children.at(it->nid), where + "/" + std::to_string(it->nid));
    }
    std::vector<pst::node_id> expected;
    for (const auto& entry : model.children) {
        expected.push_back(entry.first);
    }
    EXPECT_EQ(ids, expected);
}

std::uint64_t model_size(const model_node& m) {
    std::uint64_t total = m.data.size();
    for (const auto& c : m.children) {
        total += model_size(c.second);
    }
    return total;
}

TEST(Save, ATreeOfNodesReopensFromTheDatabaseThroughFreshObjects) {
    auto db = pst::memory_node_database::create();
    model_node root;
    root.data = pattern(4 * page + 3, 1);
    std::mt19937 rng(42);
    std::uint32_t salt = 2;
    for (std::uint32_t i = 0; i < 12; ++i) {
        model_node child;
        child.data = pattern(rng() % (i % 4 == 0 ? 3 * page : 300), ++salt);
        for (std::uint32_t j = 0; j < i % 3; ++j) {
            model_node grandchild;
            grandchild.data = pattern(rng() % 500, ++salt);
            child.children[ltp(0x500 + j)] = grandchild;
        }
        root.children[ltp(0x400 + (i * 7) % 12)] = child;
    }
    {
        auto top = db->create_node(message_nid, folder_nid);
        build(*top, root);
        top->save();
    }
    auto reopened = db->lookup_node(message_nid);
    compare(*reopened, root, "top");
    EXPECT_EQ(reopened->total_size(), model_size(root));
}

TEST(Subnodes, TwoLevelTreeIteratesBothWays) {
    auto db = pst::memory_node_database::create();
    std::set<pst::node_id> ids;
    std::mt19937 rng(7);
    while (ids.size() < 800) {
        ids.insert(ltp(0x400 + rng() % 100000));
    }
    std::vector<pst::node_id> order(ids.begin(), ids.end());
    std::shuffle(order.begin(), order.end(), rng);
    {
        auto top = db->create_node(message_nid, folder_nid);
        for (const auto nid : order) {
            auto sub = top->create_subnode(nid);
            write_all(*sub, pattern(nid % 7, nid));
            top->save_subnode(sub.get_impl());
        }
        top->save();
    }
    auto top = db->lookup_node(message_nid);
    auto tree = top->ensure_subnode_tree();
    ASSERT_EQ(tree->m_level, 1) << "800 entries need a sub-node index block";
    EXPECT_GE(tree->child_count(), 3u);
    const auto block = db->block_bytes(top->get_sub_id());
    EXPECT_EQ(block[0], 0x02);
    EXPECT_EQ(block[1], 0x01);

    std::vector<pst::node_id> forward;
    for (auto it = top->subnode_begin(), end = top->subnode_end(); it != end; ++it) {
        forward.push_back(it->nid);
        if (forward.size() % 97 == 0) {
            EXPECT_EQ(read_all(*top->subnode_at(it)), pattern(it->nid % 7, it->nid));
        }
    }
    EXPECT_EQ(forward, std::vector<pst::node_id>(ids.begin(), ids.end()));

    std::vector<pst::node_id> backward;
    auto it = top->subnode_end();
    const auto begin = top->subnode_begin();
    while (it != begin) {
        --it;
        backward.push_back(it->nid);
    }
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, forward);
    EXPECT_THROW(*top->subnode_end(), std::out_of_range);

    std::uint64_t total = 0;
    for (const auto nid : ids) {
        total += nid % 7;
    }
    EXPECT_EQ(top->total_size(), total);
}

TEST(Subnodes, AFullTwoLevelTreeRefusesAThirdLevel) {
    auto db = pst::memory_node_database::create();
    std::shared_ptr<pst::subnode_tree> tree = db->read_subnode_tree(db, 0);
    std::uint32_t count = 0;
    for (;; ++count) {
        const pst::node_id nid = ltp(0x400 + count);
        try {
            auto result = tree->insert(nid, {nid, 0, 0});
            tree = std::dynamic_pointer_cast<pst::subnode_tree>(result.first);
            if (result.second) {
                tree = db->create_subnode_index({tree, std::dynamic_pointer_cast<pst::subnode_tree>(result.second)});
            }
        } catch (const std::length_error& e) {
            EXPECT_STRNE(e.what(), "");
            break;
        }
        ASSERT_LT(count, 200000u);
    }
    EXPECT_EQ(tree->m_level, 1);
    EXPECT_EQ(tree->child_count(), pst::subnode_nonleaf_max_entries);
    // Everything inserted before the refusal is still there, the refused id is not.
    for (std::uint32_t i = 0; i < count; i += 997) {
        EXPECT_EQ(tree->lookup(ltp(0x400 + i)).nid, ltp(0x400 + i));
    }
    EXPECT_EQ(tree->lookup(ltp(0x400 + count - 1)).nid, ltp(0x400 + count - 1));
    EXPECT_THROW(tree->lookup(ltp(0x400 + count)), pst::key_not_found<unsigned int>);
    // Replacing an existing entry still works.
    EXPECT_NO_THROW(tree->insert(ltp(0x400), {ltp(0x400), 8, 0}));
}

// An SIBLOCK names SLBLOCKs only: one that names an SIBLOCK (itself here)
// is refused when the child loads, instead of being walked without end.
TEST(Subnodes, AnIndexBlockNamingAnIndexBlockIsRefused) {
    auto db = pst::memory_node_database::create();
    auto index = std::make_shared<pst::subnode_nonleaf>();
    index->m_db = std::shared_ptr<pst::node_database>(db);
    index->m_level = 1;
    index->m_bid = db->alloc_bid(true);
    index->m_entries = {{0x21, index->m_bid}};
    index->m_children.resize(1);
    db->write_subnode_block(index);
    db->create_node(message_nid, 0);
    db->apply_nbt_updates({db->make_nbt_update({message_nid, 0, index->m_bid, 0}, 0)});
    auto n = db->lookup_node(message_nid);
    EXPECT_THROW(n->lookup_subnode(0x21), pst::database_corrupt);
    EXPECT_THROW(n->subnode_begin(), pst::database_corrupt);
}

namespace {

// Stored blocks laid out by hand: a data block, and a sub-node leaf block
// under a block id chosen before it is written (so that it can name itself).
pst::block_id put_data_block(pst::memory_node_database& db, const std::vector<std::uint8_t>& bytes) {
    auto leaf = std::make_shared<pst::data_leaf>();
    leaf->m_bid = db.alloc_bid(false);
    leaf->m_data = bytes;
    leaf->m_size = bytes.size();
    db.write_data_block(leaf);
    return leaf->m_bid;
}

void put_subnode_leaf(pst::memory_node_database& db, pst::block_id bid,
                      const std::vector<pst::subnode_entry>& entries) {
    auto leaf = std::make_shared<pst::subnode_leaf>();
    leaf->m_bid = bid;
    leaf->m_entries = entries;
    db.write_subnode_block(leaf);
}

}  // namespace

TEST(Subnodes, TotalSizeRefusesASubnodeThatHoldsItsOwnContainer) {
    auto db = pst::memory_node_database::create();
    const pst::block_id data = put_data_block(*db, pattern(10, 1));
    const pst::block_id outer = db->alloc_bid(true);
    const pst::block_id inner = db->alloc_bid(true);
    // Sub-node 0x21 names the block that holds it; sub-node 0x41 holds a
    // tree whose only sub-node names the top-level node's tree again.
    put_subnode_leaf(*db, outer, {{ltp(1), data, outer}});
    put_subnode_leaf(*db, inner, {{ltp(3), data, outer}});
    for (const auto& [nid, sub] : {std::pair{message_nid, outer}, std::pair{folder_nid, inner}}) {
        db->apply_nbt_updates({db->make_nbt_update({nid, data, sub, 0}, 0)});
        EXPECT_THROW(db->lookup_node(nid)->total_size(), pst::database_corrupt);
    }
}

TEST(Subnodes, TotalSizeWalksSubnodesNestedUpToTheDepthBoundAndNoDeeper) {
    // A chain of sub-nodes, each holding the next; every node has 10 bytes.
    for (const std::size_t depth : {pst::max_subnode_depth, pst::max_subnode_depth + 1}) {
        auto db = pst::memory_node_database::create();
        const pst::block_id data = put_data_block(*db, pattern(10, 1));
        pst::block_id below = 0;
        for (std::size_t i = 0; i < depth; ++i) {
            const pst::block_id bid = db->alloc_bid(true);
            put_subnode_leaf(*db, bid, {{ltp(1), data, below}});
            below = bid;
        }
        db->apply_nbt_updates({db->make_nbt_update({message_nid, data, below, 0}, 0)});
        auto top = db->lookup_node(message_nid);
        if (depth <= pst::max_subnode_depth) {
            EXPECT_EQ(top->total_size(), 10u * (depth + 1));
        } else {
            EXPECT_THROW(top->total_size(), pst::database_corrupt);
        }
    }
}

TEST(Subnodes, TotalSizeCountsATreeSharedBySeveralSubnodesOnceForEach) {
    // 30 levels of two sub-nodes that share the tree below them: 2^30
    // sub-nodes of 1 byte each, summed without visiting each of them.
    auto db = pst::memory_node_database::create();
    const pst::block_id data = put_data_block(*db, pattern(1, 1));
    pst::block_id below = 0;
    for (int level = 0; level < 30; ++level) {
        const pst::block_id bid = db->alloc_bid(true);
        put_subnode_leaf(*db, bid, {{ltp(1), data, below}, {ltp(2), data, below}});
        below = bid;
    }
    db->apply_nbt_updates({db->make_nbt_update({message_nid, data, below, 0}, 0)});
    EXPECT_EQ(db->lookup_node(message_nid)->total_size(), (std::uint64_t{1} << 31) - 1);
}

TEST(Subnodes, ModifyAndInsertOnAWrittenTreeLeaveItUnchanged) {
    auto db = pst::memory_node_database::create();
    auto top = db->create_node(message_nid, folder_nid);
    for (std::uint32_t i = 0; i < 400; ++i) {
        top->create_subnode(ltp(0x400 + i))->save();
    }
    auto written = db->lookup_node(message_nid)->ensure_subnode_tree();
    ASSERT_NE(written->m_location, 0u);
    const auto changed = written->modify(ltp(0x400 + 399), {ltp(0x400 + 399), 0x44, 0});
    EXPECT_NE(changed.get(), written.get());
    EXPECT_EQ(written->lookup(ltp(0x400 + 399)).data_bid, 0u);
    EXPECT_EQ(changed->lookup(ltp(0x400 + 399)).data_bid, 0x44u);
    const auto inserted = written->insert(ltp(0x300), {ltp(0x300), 0, 0});
    EXPECT_THROW(written->lookup(ltp(0x300)), pst::key_not_found<unsigned int>);
    EXPECT_EQ(inserted.first->lookup(ltp(0x300)).nid, ltp(0x300));
    EXPECT_THROW(written->modify(ltp(0x100), {}), pst::key_not_found<unsigned int>);
    EXPECT_THROW(written->remove(ltp(0x400)), pst::not_implemented);
}

TEST(NodeIds, AllocationNeverReturnsAnIdInUse) {
    auto db = pst::memory_node_database::create();
    // Ids entered directly, and ids only recorded in a sub-node tree.
    db->create_node(pst::make_nid(pst::nid_type_normal_message, 0x10000), folder_nid);
    db->create_node(pst::make_nid(pst::nid_type_normal_message, 0x10001), folder_nid);
    auto top = db->create_node(pst::make_nid(pst::nid_type_normal_message, 0x10003), folder_nid);
    top->create_subnode(ltp(0x400))->save();
    top->create_subnode(pst::make_nid(pst::nid_type_attachment, 0x401))->save();

    std::set<pst::node_id> seen = {pst::make_nid(pst::nid_type_normal_message, 0x10000),
                                   pst::make_nid(pst::nid_type_normal_message, 0x10001),
                                   pst::make_nid(pst::nid_type_normal_message, 0x10003), ltp(0x400),
                                   pst::make_nid(pst::nid_type_attachment, 0x401)};
    for (const std::uint32_t type : {pst::nid_type_normal_message, pst::nid_type_ltp, pst::nid_type_attachment}) {
        for (int i = 0; i < 50; ++i) {
            const auto nid = db->alloc_nid(type);
            EXPECT_EQ(pst::get_nid_type(nid), type);
            EXPECT_TRUE(seen.insert(nid).second) << std::hex << nid;
        }
    }
    EXPECT_THROW(db->create_node(pst::make_nid(pst::nid_type_normal_message, 0x10000), 0),
                 pst::duplicate_key<unsigned int>);
    EXPECT_THROW(db->lookup_node(0x12345), pst::key_not_found<unsigned int>);
    EXPECT_THROW(db->alloc_nid(0x20), std::invalid_argument);
}

TEST(PstFile, HoldsTheDatabaseAndTheFoldersTheirParents) {
    auto db = pst::memory_node_database::create();
    pst::pst_file file(db);
    EXPECT_EQ(file.get_db(), db);
    EXPECT_EQ(file.get_name_id_map(), nullptr);
    EXPECT_THROW(pst::pst_file(nullptr), std::invalid_argument);

    auto root = std::make_shared<pst::pst_folder>(db, db->create_node(0x122, 0x122), nullptr);
    auto inbox = std::make_shared<pst::pst_folder>(db, db->create_node(folder_nid, 0x122), root);
    EXPECT_EQ(inbox->get_id(), folder_nid);
    EXPECT_EQ(inbox->get_parent(), root);
    EXPECT_EQ(root->get_parent(), nullptr);
    EXPECT_EQ(inbox->get_node()->get_parent_id(), 0x122u);
}

}  // namespace
