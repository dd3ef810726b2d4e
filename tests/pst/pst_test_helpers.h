// Helpers shared by the PST library tests.
#pragma once

#include "pst/ndb/memory_database.h"
#include "pst/ndb/node.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pst_test {

// Deterministic bytes that differ from page to page and from one salt to the next.
inline std::vector<std::uint8_t> pattern(std::size_t size, std::uint32_t salt = 1) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = salt * 2654435761u + 12345u;
    for (std::size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

inline std::vector<std::uint8_t> read_all(pst::node_impl& n) {
    std::vector<std::uint8_t> bytes(n.size());
    if (!bytes.empty()) {
        n.read(bytes, 0);
    }
    return bytes;
}

inline void write_all(pst::node_impl& n, const std::vector<std::uint8_t>& bytes) {
    n.resize(bytes.size());
    if (!bytes.empty()) {
        n.write(bytes, 0);
    }
}

// An in-memory database that records the order of the calls the node layer makes.
class recording_database : public pst::memory_node_database {
public:
    static std::shared_ptr<recording_database> create() {
        return std::shared_ptr<recording_database>(new recording_database());
    }

    void apply_nbt_updates(const std::vector<pst::nbt_update>& updates) override {
        for (const auto& u : updates) {
            m_calls.push_back("nbt " + std::to_string(u.m_record.nid));
        }
        memory_node_database::apply_nbt_updates(updates);
    }
    void apply_bbt_updates(const std::vector<pst::bbt_update>& updates) override {
        m_calls.push_back("bbt " + std::to_string(updates.size()));
        m_bbt_lists.push_back(updates);
        memory_node_database::apply_bbt_updates(updates);
    }
    void write_data_block(const std::shared_ptr<pst::data_tree>& tree) override {
        m_calls.push_back("data block");
        memory_node_database::write_data_block(tree);
    }
    void write_subnode_block(const std::shared_ptr<pst::subnode_tree>& tree) override {
        m_calls.push_back("subnode block");
        memory_node_database::write_subnode_block(tree);
    }

    std::vector<std::string> m_calls;
    std::vector<std::vector<pst::bbt_update>> m_bbt_lists;

private:
    recording_database() = default;
};

}  // namespace pst_test
