// The input form of the PST fuzz target: stored blocks and node B-tree
// entries to place in an in-memory database, and what to do with them.
//
//   byte 0: mode; bit 0 set: after reading, also write into every node and
//           save it, then read everything again
//   then records, to the end of the input:
//     'B' u32 block id, u16 size, size bytes: a stored block (its payload)
//     'N' u32 node id, u32 data block id, u32 sub-node block id, u32 parent
//   (all little-endian). A record cut short ends the input.
#pragma once

#include "pst/ndb/memory_database.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace brindlemark::fuzz::pst_input {

inline constexpr std::uint8_t kWriteMode = 0x01;

struct Block {
    std::uint32_t bid = 0;
    std::vector<std::uint8_t> payload;
};

struct Input {
    std::uint8_t mode = 0;
    std::vector<Block> blocks;
    std::vector<pst::nbt_record> nodes;
};

inline std::uint32_t u32At(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline Input decode(const std::uint8_t* data, std::size_t size) {
    Input input;
    if (size == 0) {
        return input;
    }
    input.mode = data[0];
    std::size_t at = 1;
    while (at < size) {
        const std::uint8_t kind = data[at++];
        if (kind == 'B') {
            if (size - at < 6) {
                break;
            }
            Block block;
            block.bid = u32At(data + at);
            const std::size_t length =
                static_cast<std::size_t>(data[at + 4]) | (static_cast<std::size_t>(data[at + 5]) << 8);
            at += 6;
            if (size - at < length) {
                break;
            }
            block.payload.assign(data + at, data + at + length);
            at += length;
            input.blocks.push_back(std::move(block));
        } else if (kind == 'N') {
            if (size - at < 16) {
                break;
            }
            input.nodes.push_back(
                {u32At(data + at), u32At(data + at + 4), u32At(data + at + 8), u32At(data + at + 12)});
            at += 16;
        } else {
            break;
        }
    }
    return input;
}

inline void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>(v >> (8 * i));
    }
}

inline std::string encode(const Input& input) {
    std::string out(1, static_cast<char>(input.mode));
    for (const Block& block : input.blocks) {
        out += 'B';
        putU32(out, block.bid);
        out += static_cast<char>(block.payload.size());
        out += static_cast<char>(block.payload.size() >> 8);
        out.append(block.payload.begin(), block.payload.end());
    }
    for (const pst::nbt_record& node : input.nodes) {
        out += 'N';
        putU32(out, node.nid);
        putU32(out, static_cast<std::uint32_t>(node.data_bid));
        putU32(out, static_cast<std::uint32_t>(node.sub_bid));
        putU32(out, node.parent_nid);
    }
    return out;
}

// Every block a database holds and the entries of the given nodes, as an
// input (block ids of the in-memory database fit 32 bits in any small store).
inline Input fromDatabase(const pst::memory_node_database& db, const std::vector<pst::node_id>& nids,
                          std::uint8_t mode) {
    Input input;
    input.mode = mode;
    std::size_t found = 0;
    for (std::uint64_t bid = 1; found < db.block_count() && bid < 0x100000; ++bid) {
        const std::vector<std::uint8_t> bytes = db.block_bytes(bid);
        if (bytes.size() < 16) {
            continue;
        }
        ++found;
        const std::size_t cb = static_cast<std::size_t>(bytes[bytes.size() - 16]) |
                               (static_cast<std::size_t>(bytes[bytes.size() - 15]) << 8);
        input.blocks.push_back(
            {static_cast<std::uint32_t>(bid), std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cb)});
    }
    for (const pst::node_id nid : nids) {
        if (const auto entry = db.nbt_entry(nid)) {
            input.nodes.push_back(*entry);
        }
    }
    return input;
}

}  // namespace brindlemark::fuzz::pst_input
