// Writes the starting inputs of the PST fuzz target (PstFuzzInput.h) into a
// directory: structures the PST library writes itself (node data over several
// pages, nested sub-nodes, property contexts with values in the heap and in
// sub-nodes, tables in both matrix forms) and the corrupt structures the
// library once crashed or hung on. Each in read mode and in write mode.
//
// Usage: fuzz_pst_inputs <directory>
#include "tests/fuzz/PstFuzzInput.h"
#include "tests/pst/pst_test_helpers.h"

#include "pst/ltp/bth.h"
#include "pst/ltp/heap.h"
#include "pst/ltp/heap_root.h"
#include "pst/ltp/property_bag.h"
#include "pst/ltp/table.h"
#include "pst/ltp/table_builder.h"
#include "pst/ndb/memory_database.h"
#include "pst/ndb/node.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace input_form = brindlemark::fuzz::pst_input;

constexpr pst::node_id kMessage = pst::make_nid(pst::nid_type_normal_message, 0x10000);
constexpr pst::node_id kTable = pst::make_nid(pst::nid_type_contents_table, 0x400);

void save(const std::filesystem::path& dir, const std::string& name, const pst::memory_node_database& db,
          const std::vector<pst::node_id>& nids) {
    for (const std::uint8_t mode : {std::uint8_t{0}, input_form::kWriteMode}) {
        const std::string encoded = input_form::encode(input_form::fromDatabase(db, nids, mode));
        std::ofstream out(dir / (name + (mode ? "-write" : "-read")), std::ios::binary);
        out.write(encoded.data(), static_cast<std::streamsize>(encoded.size()));
    }
}

void putData(pst::node_impl& n, const std::vector<std::uint8_t>& data) {
    n.resize(data.size());
    if (!data.empty()) {
        n.write(data, 0);
    }
}

// Node data over three pages and two levels of sub-nodes.
void nodesAndSubnodes(const std::filesystem::path& dir) {
    auto db = pst::memory_node_database::create();
    pst::node top = db->create_node(kMessage, 0);
    putData(*top, pst_test::pattern(3 * pst::page_size + 17, 1));
    for (std::uint32_t i = 0; i < 3; ++i) {
        pst::node sub = top->create_subnode(pst::make_nid(pst::nid_type_ltp, 0x400 + i));
        putData(*sub, pst_test::pattern(40 + 300 * i, 2 + i));
        if (i == 1) {
            pst::node inner = sub->create_subnode(pst::make_nid(pst::nid_type_ltp, 0x500));
            putData(*inner, pst_test::pattern(25, 9));
            inner->save();
        }
        sub->save();
    }
    top->save();
    save(dir, "nodes", *db, {kMessage});
}

// A property context: values in the record, in heap items and in a sub-node.
void propertyContext(const std::filesystem::path& dir) {
    auto db = pst::memory_node_database::create();
    db->create_node(kMessage, 0);
    pst::property_bag bag(db->lookup_node(kMessage));
    bag.write_prop_string(0x0037001F, L"Subject of a message");
    bag.write_prop_string(0x001A001E, L"IPM.Note");
    bag.write_prop_bytes(0x10090102, pst_test::pattern(5000, 3));
    bag.write_prop_bytes(0x0FFF0102, pst_test::pattern(24, 4));
    bag.write_prop_mv_string(0x8001101F, {L"one", L"two"});
    auto root = bag.get_root();
    for (const auto& [id, entry] : std::vector<std::pair<std::uint16_t, pst::disk::prop_entry>>{
             {0x0E07, {0x0003, 9}}, {0x0E1B, {0x000B, 1}}, {0x0017, {0x0002, 2}}}) {
        root = std::dynamic_pointer_cast<pst::property_bag::root_type>(root->insert(id, entry).first);
    }
    bag.set_root(root);
    bag.get_node().save();
    save(dir, "properties", *db, {kMessage});
}

// Tables: a small one in the heap and one whose matrix lies in a sub-node.
void tables(const std::filesystem::path& dir) {
    for (const std::uint32_t rows : {3u, 200u}) {
        auto db = pst::memory_node_database::create();
        db->create_node(kTable, 0);
        auto t = pst::create_empty_table(db->lookup_node(kTable), {0x3001001F, 0x0E070003, 0x30070040, 0x0E1B000B});
        for (std::uint32_t r = 0; r < rows; ++r) {
            t->add_row(0x1000 + r);
            t->set_cell_value(r, 0x0E070003, r * 3);
            t->set_cell_value(r, 0x30070040, 0x01D0000000000000ull + r);
            if (r % 2 == 0) {
                t->set_cell_value(r, 0x0E1B000B, 1);
            }
            if (r < 4) {
                t->write_cell(r, 0x3001001F, r == 1 ? pst_test::pattern(4000, r) : pst_test::pattern(12, r));
            }
        }
        t->save();
        save(dir, "table-" + std::to_string(rows), *db, {kTable});
    }
}

// A sub-node leaf block under an id chosen before it is written.
void putSubnodeLeaf(pst::memory_node_database& db, pst::block_id bid, const std::vector<pst::subnode_entry>& entries) {
    auto leaf = std::make_shared<pst::subnode_leaf>();
    leaf->m_bid = bid;
    leaf->m_entries = entries;
    db.write_subnode_block(leaf);
}

// The corrupt structures the library once crashed or hung on.
void onceFailed(const std::filesystem::path& dir) {
    {
        // A sub-node whose sub-node tree is the block that holds it.
        auto db = pst::memory_node_database::create();
        const pst::block_id tree = db->alloc_bid(true);
        putSubnodeLeaf(*db, tree, {{pst::make_nid(pst::nid_type_ltp, 1), 0, tree}});
        db->apply_nbt_updates({db->make_nbt_update({kMessage, 0, tree, 0}, 0)});
        save(dir, "regression-subnode-holds-its-container", *db, {kMessage});
    }
    {
        // A B-tree index entry naming its own node, 40 levels deep.
        auto db = pst::memory_node_database::create();
        db->create_node(kMessage, 0);
        pst::property_bag bag(db->lookup_node(kMessage));
        auto heap = bag.get_heap();
        const pst::heap_id index = heap->allocate_item(12);
        heap->write_item(index,
                         {0x01, 0x00, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8), 0, 0,
                          0x02, 0x00, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8), 0, 0},
                         0);
        pst::write_bth_header(*heap, pst::heap_user_root(*heap), {pst::disk::bth_signature, 2, 6, 40, index});
        bag.get_node().save();
        save(dir, "regression-bth-entry-names-its-own-node", *db, {kMessage});
    }
    {
        // A table of 17 columns whose existence bitmap is one byte.
        auto db = pst::memory_node_database::create();
        db->create_node(kTable, 0);
        std::vector<std::uint32_t> columns;
        for (std::uint32_t i = 0; i < 15; ++i) {
            columns.push_back(0x10000003u + (i << 16));
        }
        auto t = pst::create_empty_table(db->lookup_node(kTable), columns);
        t->add_row(42);
        auto heap = std::make_shared<pst::heap_impl>(t->get_node().shared_from_this());
        const pst::heap_id root = pst::heap_user_root(*heap);
        std::vector<std::uint8_t> tcinfo(heap->item_size(root));
        heap->read_item(root, tcinfo, 0);
        tcinfo[8] = 69;  // TCI_bm: one byte after TCI_1b
        for (std::size_t i = 0; i < 17; ++i) {
            tcinfo[22 + 8 * i + 7] = static_cast<std::uint8_t>(tcinfo[22 + 8 * i + 7] % 8);
        }
        heap->write_item(root, tcinfo, 0);
        t->save();
        save(dir, "regression-table-bitmap-shorter-than-columns", *db, {kTable});
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    nodesAndSubnodes(dir);
    propertyContext(dir);
    tables(dir);
    onceFailed(dir);
    return 0;
}
