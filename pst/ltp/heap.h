// A heap-on-node: the data of one node as a heap of variable-size items
// addressed by heap ids, in the layout of the PST format (first-page header,
// page headers, fill-level bitmap headers, page maps). Items are only ever
// added; an item left behind by a resize stays allocated.
#pragma once

#include "pst/ndb/node.h"
#include "pst/ndb/types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pst {

namespace disk {

#pragma pack(push, 1)
// HNHDR: the header of page 0.
struct heap_first_header {
    std::uint16_t page_map_offset;     // ibHnpm
    std::uint8_t signature;            // bSig, 0xEC
    std::uint8_t client_signature;     // bClientSig
    std::uint32_t root_id;             // hidUserRoot
    std::uint8_t page_fill_levels[4];  // rgbFillLevel, pages 0-7
};
// HNPAGEHDR: the header of every other ordinary page.
struct heap_page_header {
    std::uint16_t page_map_offset;
};
// HNBITMAPHDR: the header of pages 8, 136, 264, ...
struct heap_page_fill_header {
    std::uint16_t page_map_offset;
    std::uint8_t page_fill_levels[64];  // the 128 pages starting with this one
};
#pragma pack(pop)

static_assert(sizeof(heap_first_header) == 12);
static_assert(sizeof(heap_page_header) == 2);
static_assert(sizeof(heap_page_fill_header) == 66);

}  // namespace disk

inline constexpr std::uint8_t heap_signature = 0xEC;
inline constexpr std::uint8_t heap_sig_pc = 0xBC;  // property context
inline constexpr std::uint8_t heap_sig_tc = 0x7C;  // table context
inline constexpr std::uint64_t heap_max_alloc_size = 3580;
// Allocations one page can hold: the allocation index of a heap id has 11 bits.
inline constexpr std::uint32_t heap_max_page_allocs = 0x7FF;

template <typename K, typename V>
class bth_node;

class heap_impl : public std::enable_shared_from_this<heap_impl> {
public:
    // Takes its own copy of the node; a node without data becomes an empty
    // heap with that client signature, otherwise both signatures are tested.
    heap_impl(const node& n, std::uint8_t client_sig);
    // Uses the given node object itself and tests both signatures.
    heap_impl(std::shared_ptr<node_impl> n, std::uint8_t client_sig);
    // Uses the given node object itself and tests the heap signature only.
    explicit heap_impl(std::shared_ptr<node_impl> n);

    const std::shared_ptr<node_impl>& get_node() const { return m_node; }

    std::uint64_t item_size(heap_id hid);
    // Fills buffer from the item, starting offset bytes into it.
    std::uint64_t read_item(heap_id hid, std::vector<std::uint8_t>& buffer, std::uint32_t offset);
    // Writes buffer into the item at offset.
    void write_item(heap_id hid, const std::vector<std::uint8_t>& buffer, std::uint32_t offset);
    // A new zero-filled item of size bytes.
    heap_id allocate_item(std::uint64_t size);
    // The heap id that now holds the item: the same id, a new id, or 0.
    heap_id resize_item(heap_id hid, std::uint64_t new_size);

    // The B-tree on heap whose header is the item root (defined with the B-tree on heap).
    template <typename K, typename V>
    std::shared_ptr<bth_node<K, V>> open_bth(heap_id root);

private:
    struct page_map {
        std::uint16_t page_map_offset = 0;   // ibHnpm
        std::uint16_t alloc_count = 0;       // cAlloc
        std::uint16_t free_count = 0;        // cFree
        std::vector<std::uint16_t> offsets;  // rgibAlloc, alloc_count + 1 entries
        std::uint32_t size() const { return 4 + 2 * static_cast<std::uint32_t>(offsets.size()); }
    };

    void check_signatures(bool test_client, std::uint8_t client_sig);
    // The item's size, after checking that count bytes at offset lie within it.
    std::uint64_t checked_item_size(heap_id hid, std::uint64_t count, std::uint32_t offset);
    std::shared_ptr<data_tree> data_tree_of();
    std::uint32_t page_count();
    std::uint64_t read_page_bytes(std::uint32_t page, std::vector<std::uint8_t>& buffer, std::uint32_t offset);
    void write_page(std::uint32_t page, const std::vector<std::uint8_t>& buffer, std::uint32_t offset);
    page_map read_page_map(std::uint32_t page);
    std::uint32_t find_page_for(std::uint64_t size);
    // Whether an item of size bytes fits on the page: within the page's
    // capacity with its new page-map entry and pad byte, and within the
    // allocation count a heap id can express.
    bool fits(std::uint32_t page, std::uint64_t size);
    std::uint8_t fill_level(std::uint32_t page, std::uint64_t used);
    void update_page_header(std::uint32_t page, std::vector<std::uint8_t>& buffer, std::uint64_t length,
                            std::uint16_t page_map_offset);
    void update_fill_level(std::uint32_t page, std::uint64_t used);
    disk::heap_first_header read_heap_header();
    disk::heap_page_fill_header read_bitmap_header(std::uint32_t page, std::uint32_t offset);
    void write_heap_header(const disk::heap_first_header& header);
    void write_bitmap_header(std::uint32_t page, const disk::heap_page_fill_header& header, std::uint32_t offset);
    // Writes a rebuilt page and sets the node size when it is the last page.
    void store_page(std::uint32_t page, std::vector<std::uint8_t>& buffer);

    std::shared_ptr<node_impl> m_node;
};

// The fill level (0-15) of a page with free bytes left.
std::uint8_t heap_fill_level_for_free(std::int64_t free_bytes);
// Whether a page at a fill level takes a request of size bytes.
bool heap_level_admits(std::uint8_t level, std::uint64_t size);

}  // namespace pst
