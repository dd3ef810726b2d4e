// The lower layers of the PST library over stored data: blocks and node
// B-tree entries (PstFuzzInput.h) are placed in an in-memory database; then
// every node is read: its data, its total size, its sub-nodes (three levels
// down), its heap items, and the node as a property context (every property,
// also through a stream) and as a table (every row and cell). In write mode
// a property context and a table in every node also get new values, rows and
// a column, are saved, and everything is read again.
//
// Invariant: corrupt stored data gives one of the library's exceptions (its
// own classes, or the standard logic and runtime errors), never another
// exception, a crash, a sanitizer report or a hang.
#include "tests/fuzz/FuzzCheck.h"
#include "tests/fuzz/PstFuzzInput.h"

#include "pst/ltp/heap.h"
#include "pst/ltp/property_bag.h"
#include "pst/ltp/table.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/memory_database.h"
#include "pst/ndb/node.h"

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using brindlemark::fuzz::check;
namespace input_form = brindlemark::fuzz::pst_input;

constexpr const char* kTarget = "pst";
constexpr std::uint64_t kMaxRead = 1 << 20;    // bytes read at once
constexpr std::size_t kMaxNodes = 16;          // top-level nodes visited
constexpr std::uint32_t kMaxEntries = 32;      // sub-nodes, properties, rows and columns per node
constexpr int kMaxDepth = 3;                   // sub-node levels visited
constexpr std::size_t kMaxWrittenRows = 4096;  // tables changed in write mode
constexpr std::uint32_t kMaxBlockId = 0xFFFF;  // placed blocks; new ones are allocated above them

// Runs one step; the library's exceptions end it, any other aborts.
template <typename F>
void step(const char* what, F&& f) {
    try {
        f();
    } catch (const pst::key_not_found<unsigned int>&) {
    } catch (const pst::key_not_found<unsigned short>&) {
    } catch (const pst::duplicate_key<unsigned int>&) {
    } catch (const pst::duplicate_key<unsigned short>&) {
    } catch (const std::logic_error&) {
    } catch (const std::runtime_error&) {
    } catch (const std::exception& e) {
        check(false, kTarget, "only the library's exceptions come out of corrupt stored data",
              std::string(what) + ": " + typeid(e).name() + ": " + e.what());
    } catch (...) {
        check(false, kTarget, "only the library's exceptions come out of corrupt stored data", what);
    }
}

void readData(pst::node_impl& n) {
    const std::uint64_t size = n.size();
    std::vector<std::uint8_t> bytes(std::min(size, kMaxRead));
    n.read(bytes, 0);
    if (size > kMaxRead) {
        std::vector<std::uint8_t> last(std::min<std::uint64_t>(size - kMaxRead, pst::page_size));
        n.read(last, static_cast<std::uint32_t>(size - last.size()));
    }
}

void readHeapItems(const pst::node& n) {
    auto heap = std::make_shared<pst::heap_impl>(n.get_impl());
    const std::uint32_t pages = std::min<std::uint32_t>(n->ensure_data_tree()->page_count(), 4);
    for (std::uint32_t page = 0; page < pages; ++page) {
        for (std::uint32_t index = 1; index <= kMaxEntries; ++index) {
            const pst::heap_id hid = (page << 16) | (index << 5);
            step("heap item", [&] {
                const std::uint64_t size = heap->item_size(hid);
                std::vector<std::uint8_t> bytes(std::min(size, kMaxRead));
                heap->read_item(hid, bytes, 0);
            });
        }
    }
}

void readPropertyBag(const pst::node& n) {
    pst::property_bag bag(n);
    const std::vector<pst::prop_tag> tags = bag.get_prop_list();
    for (std::size_t i = 0; i < tags.size() && i < kMaxEntries; ++i) {
        const pst::prop_tag tag = tags[i];
        step("property type", [&] { bag.get_prop_type(tag); });
        step("property exists", [&] { bag.prop_exists(tag); });
        step("property 1", [&] { bag.read_prop_1(tag); });
        step("property 2", [&] { bag.read_prop_2(tag); });
        step("property 4", [&] { bag.read_prop_4(tag); });
        step("property 8", [&] { bag.read_prop_8(tag); });
        step("property bytes", [&] {
            if (bag.size(tag) <= kMaxRead) {
                bag.read_prop_bytes(tag);
            }
        });
        step("property stream", [&] {
            pst::prop_stream stream(bag.open_prop_stream(tag));
            std::vector<char> buffer(4096);
            for (std::uint64_t total = 0; total < kMaxRead && stream.read(buffer.data(), buffer.size());) {
                total += buffer.size();
            }
            stream.clear();
            stream.seekg(-3, std::ios_base::end);
            stream.read(buffer.data(), 2);
        });
    }
}

void readTable(const pst::node& n) {
    const auto t = pst::open_table(n);
    const std::size_t rows = std::min<std::size_t>(t->size(), kMaxEntries);
    const std::vector<std::uint32_t> columns = t->get_prop_list();
    for (std::uint32_t row = 0; row < rows; ++row) {
        step("row id", [&] { t->lookup_row(t->get_row_id(row)); });
        for (std::size_t c = 0; c < columns.size() && c < kMaxEntries; ++c) {
            const std::uint32_t tag = columns[c];
            step("cell exists", [&] { t->prop_exists(row, tag); });
            step("cell type", [&] { t->get_prop_type(tag); });
            step("cell value", [&] { t->get_cell_value(row, tag); });
            step("cell bytes", [&] {
                if (t->cell_size(row, tag) <= kMaxRead) {
                    t->read_cell(row, tag);
                }
            });
        }
    }
}

void visit(const pst::node& n, int depth) {
    step("node data", [&] { readData(*n); });
    step("total size", [&] { n->total_size(); });
    step("heap", [&] { readHeapItems(n); });
    step("property context", [&] { readPropertyBag(n); });
    step("table", [&] { readTable(n); });
    if (depth >= kMaxDepth) {
        return;
    }
    step("sub-nodes", [&] {
        std::uint32_t count = 0;
        for (auto it = n->subnode_begin(), end = n->subnode_end(); it != end && count < kMaxEntries; ++it, ++count) {
            const pst::node sub = n->subnode_at(it);
            visit(sub, depth + 1);
        }
    });
}

void writeInto(const std::shared_ptr<pst::memory_node_database>& db, pst::node_id nid) {
    step("write properties", [&] {
        pst::property_bag bag(db->lookup_node(nid));
        bag.write_prop_bytes(0x7FF00102, std::vector<std::uint8_t>(100, 0x41));
        bag.write_prop_bytes(0x7FF10102, std::vector<std::uint8_t>(4000, 0x42));
        bag.write_prop_string(0x7FF2001F, L"fuzz");
        bag.get_node().save();
    });
    step("write table", [&] {
        const auto t = pst::open_table(db->lookup_node(nid));
        if (t->size() > kMaxWrittenRows) {
            return;
        }
        if (!t->column_exists(0x7FF30003)) {
            t->add_column(0x7FF30003);
        }
        if (!t->column_exists(0x7FF40102)) {
            t->add_column(0x7FF40102);
        }
        const std::uint32_t row = t->add_row(0x7FFFFFF0);
        t->set_cell_value(row, 0x7FF30003, 5);
        t->write_cell(row, 0x7FF40102, std::vector<std::uint8_t>(10, 0x43));
        t->delete_cell_value(row, 0x7FF30003);
        if (t->size() > 1) {
            t->delete_row(0);
        }
        t->save();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const input_form::Input input = input_form::decode(data, size);
    const auto db = pst::memory_node_database::create();

    std::uint64_t highest = 0;
    for (const input_form::Block& block : input.blocks) {
        if (block.bid == 0 || block.bid > kMaxBlockId) {
            continue;
        }
        step("place block", [&] {
            auto leaf = std::make_shared<pst::data_leaf>();
            leaf->m_bid = block.bid;
            leaf->m_data = block.payload;
            leaf->m_size = block.payload.size();
            db->write_data_block(leaf);
            highest = std::max<std::uint64_t>(highest, block.bid);
        });
    }
    // New blocks of the write mode get ids above the placed ones.
    while (db->alloc_bid(false) < highest) {
    }
    std::vector<pst::node_id> nids;
    for (const pst::nbt_record& record : input.nodes) {
        if (nids.size() < kMaxNodes && std::find(nids.begin(), nids.end(), record.nid) == nids.end()) {
            db->apply_nbt_updates({db->make_nbt_update(record, 0)});
            nids.push_back(record.nid);
        }
    }

    for (const pst::node_id nid : nids) {
        step("node", [&] { visit(db->lookup_node(nid), 0); });
    }
    if ((input.mode & input_form::kWriteMode) != 0) {
        for (const pst::node_id nid : nids) {
            writeInto(db, nid);
        }
        for (const pst::node_id nid : nids) {
            step("node after writing", [&] { visit(db->lookup_node(nid), 0); });
        }
    }
    return 0;
}
