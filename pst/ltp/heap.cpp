#include "pst/ltp/heap.h"

#include "pst/ndb/exceptions.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace pst {

namespace {

constexpr std::uint32_t first_header_size = sizeof(disk::heap_first_header);
constexpr std::uint32_t bitmap_header_size = sizeof(disk::heap_page_fill_header);
constexpr std::uint32_t page_header_size = sizeof(disk::heap_page_header);
constexpr std::uint32_t max_heap_pages = 0x10000;  // the page of a heap id has 16 bits

bool is_bitmap_page(std::uint32_t page) { return page >= 8 && (page - 8) % 128 == 0; }

std::uint32_t even(std::uint64_t offset) { return static_cast<std::uint32_t>(offset + (offset & 1)); }

std::uint8_t nibble(const std::uint8_t* levels, std::uint32_t index) {
    const std::uint8_t byte = levels[index / 2];
    return (index % 2 == 0) ? (byte & 0x0F) : static_cast<std::uint8_t>(byte >> 4);
}

void put_u16(std::vector<std::uint8_t>& buffer, std::size_t offset, std::uint16_t value) {
    buffer[offset] = static_cast<std::uint8_t>(value);
    buffer[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::uint8_t heap_fill_level_for_free(std::int64_t free_bytes) {
    static const struct {
        std::int64_t at_least;
        std::uint8_t level;
    } bands[] = {{3584, 0}, {2560, 1}, {2048, 2}, {1792, 3}, {1536, 4}, {1280, 5}, {1024, 6}, {768, 7},
                 {512, 8},  {256, 9},  {128, 10}, {64, 11},  {32, 12},  {16, 13},  {8, 14}};
    for (const auto& band : bands) {
        if (free_bytes >= band.at_least) {
            return band.level;
        }
    }
    return 15;
}

bool heap_level_admits(std::uint8_t level, std::uint64_t size) {
    static const std::uint64_t below[16] = {0,   2560, 2048, 1792, 1536, 1280, 1024, 768,
                                            512, 256,  128,  64,   32,   16,   8,    0};
    if (level == 0) {
        return true;
    }
    if (level >= 15) {
        return false;
    }
    return size < below[level];
}

heap_impl::heap_impl(const node& n, std::uint8_t client_sig) : m_node(std::make_shared<node_impl>(*n.get_impl())) {
    if (m_node->get_data_id() == 0) {
        const std::vector<std::uint8_t> empty = {
            first_header_size,
            0,
            heap_signature,
            client_sig,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,  // HNHDR
            0,
            0,
            0,
            0,
            first_header_size,
            0,  // HNPAGEMAP
        };
        m_node->resize(empty.size());
        write_page(0, empty, 0);
        return;
    }
    check_signatures(true, client_sig);
}

heap_impl::heap_impl(std::shared_ptr<node_impl> n, std::uint8_t client_sig) : m_node(std::move(n)) {
    check_signatures(true, client_sig);
}

heap_impl::heap_impl(std::shared_ptr<node_impl> n) : m_node(std::move(n)) { check_signatures(false, 0); }

void heap_impl::check_signatures(bool test_client, std::uint8_t client_sig) {
    const auto header = read_heap_header();
    if (header.signature != heap_signature) {
        throw sig_mismatch("invalid heap_sig", 0, m_node->get_id(), header.signature, heap_signature);
    }
    if (test_client && header.client_signature != client_sig) {
        throw sig_mismatch("invalid client_sig", 0, m_node->get_id(), header.client_signature, client_sig);
    }
}

std::shared_ptr<data_tree> heap_impl::data_tree_of() { return m_node->ensure_data_tree(); }

std::uint32_t heap_impl::page_count() { return data_tree_of()->page_count(); }

std::uint64_t heap_impl::read_page_bytes(std::uint32_t page, std::vector<std::uint8_t>& buffer, std::uint32_t offset) {
    return node_impl::read_data(data_tree_of()->get_page(page), buffer, offset);
}

void heap_impl::write_page(std::uint32_t page, const std::vector<std::uint8_t>& buffer, std::uint32_t offset) {
    const auto at = static_cast<std::uint64_t>(page) * page_size + offset;
    node_impl::write_data(data_tree_of(), buffer, static_cast<std::uint32_t>(at), m_node->data_tree_ref());
}

heap_impl::page_map heap_impl::read_page_map(std::uint32_t page) {
    auto tree = data_tree_of()->get_page(page);
    page_map map;
    map.page_map_offset = node_impl::read_value<std::uint16_t>(tree, 0);
    const std::uint64_t length = tree->size();
    if (length < static_cast<std::uint64_t>(map.page_map_offset) + 6) {
        throw std::length_error("page_map_offset > node size");
    }
    std::vector<std::uint8_t> head(4);
    read_page_bytes(page, head, map.page_map_offset);
    map.alloc_count = static_cast<std::uint16_t>(head[0] | (head[1] << 8));
    map.free_count = static_cast<std::uint16_t>(head[2] | (head[3] << 8));
    // The map holds alloc_count + 1 offsets whatever free_count says.
    const std::uint64_t map_size = 4 + 2 * (static_cast<std::uint64_t>(map.alloc_count) + 1);
    if (length < map.page_map_offset + map_size) {
        throw std::length_error("page_map_offset > node size");
    }
    std::vector<std::uint8_t> offsets(map_size - 4);
    read_page_bytes(page, offsets, map.page_map_offset + 4u);
    map.offsets.resize(map.alloc_count + 1u);
    for (std::size_t k = 0; k < map.offsets.size(); ++k) {
        map.offsets[k] = static_cast<std::uint16_t>(offsets[2 * k] | (offsets[2 * k + 1] << 8));
        if (k > 0 && map.offsets[k] < map.offsets[k - 1]) {
            throw database_corrupt("heap page map offsets out of order");
        }
    }
    if (map.offsets.back() > map.page_map_offset) {
        throw database_corrupt("heap items overlap the page map");
    }
    // Items start after the page's header; a page rebuilt from a map that
    // says otherwise would be too short for the header copied into it.
    const std::uint32_t header_size =
        page == 0 ? first_header_size : (is_bitmap_page(page) ? bitmap_header_size : page_header_size);
    if (map.offsets.front() < header_size) {
        throw database_corrupt("heap items overlap the page header");
    }
    return map;
}

std::uint64_t heap_impl::item_size(heap_id hid) {
    if (hid == 0) {
        return 0;
    }
    const std::uint32_t page = hid >> 16;
    const auto map = read_page_map(page);
    const std::uint32_t slot = ((hid >> 5) - 1) & 0x7FF;
    // Slot alloc_count is past the last item: its end is not in the map.
    if (slot >= map.alloc_count) {
        throw std::length_error("index > num_allocs");
    }
    return static_cast<std::uint64_t>(map.offsets[slot + 1]) - map.offsets[slot];
}

std::uint64_t heap_impl::checked_item_size(heap_id hid, std::uint64_t count, std::uint32_t offset) {
    const std::uint64_t size = item_size(hid);
    if (size < count) {
        throw std::length_error("buffer.size() > size()");
    }
    if (size < offset) {
        throw std::length_error("offset > size()");
    }
    if (size < count + offset) {
        throw std::length_error("size + offset > size()");
    }
    return size;
}

std::uint64_t heap_impl::read_item(heap_id hid, std::vector<std::uint8_t>& buffer, std::uint32_t offset) {
    const std::uint64_t size = checked_item_size(hid, buffer.size(), offset);
    if (size == 0) {
        return 0;
    }
    const std::uint32_t page = hid >> 16;
    const std::uint32_t slot = ((hid >> 5) - 1) & 0x7FF;
    const auto map = read_page_map(page);
    return node_impl::read_data(data_tree_of()->get_page(page), buffer, map.offsets[slot] + offset);
}

void heap_impl::write_item(heap_id hid, const std::vector<std::uint8_t>& buffer, std::uint32_t offset) {
    const std::uint64_t size = checked_item_size(hid, buffer.size(), offset);
    if (size == 0) {
        return;
    }
    const std::uint32_t page = hid >> 16;
    const std::uint32_t slot = ((hid >> 5) - 1) & 0x7FF;
    const auto map = read_page_map(page);
    write_page(page, buffer, map.offsets[slot] + offset);
}

std::uint8_t heap_impl::fill_level(std::uint32_t page, std::uint64_t used) {
    const auto capacity = static_cast<std::int64_t>(data_tree_of()->get_page(page)->page_capacity());
    const std::uint8_t level = heap_fill_level_for_free(capacity - static_cast<std::int64_t>(used));
    return (page % 2 == 0) ? level : static_cast<std::uint8_t>(level << 4);
}

bool heap_impl::fits(std::uint32_t page, std::uint64_t size) {
    const auto map = read_page_map(page);
    if (map.alloc_count >= heap_max_page_allocs) {
        return false;
    }
    const std::uint64_t end = map.offsets.back() + size;
    const std::uint64_t length = even(end) + 4 + 2 * (static_cast<std::uint64_t>(map.alloc_count) + 2);
    return length <= page_size;
}

std::uint32_t heap_impl::find_page_for(std::uint64_t size) {
    const std::uint32_t pages = page_count();
    const auto header = read_heap_header();
    for (std::uint32_t p = 0; p < std::min<std::uint32_t>(pages, 8); ++p) {
        if (heap_level_admits(nibble(header.page_fill_levels, p), size) && fits(p, size)) {
            return p;
        }
    }
    for (std::uint32_t b = 8; b < pages; b += 128) {
        const auto bitmap = read_bitmap_header(b, 0);
        for (std::uint32_t p = b; p < std::min<std::uint32_t>(pages, b + 128); ++p) {
            if (heap_level_admits(nibble(bitmap.page_fill_levels, p - b), size) && fits(p, size)) {
                return p;
            }
        }
    }
    const std::uint32_t page = pages;
    if (page >= max_heap_pages) {
        throw std::length_error("heap has no room for another page");
    }
    const std::uint64_t start = static_cast<std::uint64_t>(page) * page_size;
    std::vector<std::uint8_t> fresh;
    if (!is_bitmap_page(page)) {
        // HNPAGEHDR, then an empty page map.
        fresh = {page_header_size, 0, 0, 0, 0, 0, page_header_size, 0};
    } else {
        // HNBITMAPHDR with no levels set, then an empty page map.
        fresh.assign(bitmap_header_size + 6, 0);
        put_u16(fresh, 0, bitmap_header_size);
        put_u16(fresh, bitmap_header_size + 4, bitmap_header_size);
    }
    data_tree_of()->resize(start + fresh.size(), m_node->data_tree_ref());
    write_page(page, fresh, 0);
    return page;
}

disk::heap_first_header heap_impl::read_heap_header() {
    return node_impl::read_value<disk::heap_first_header>(data_tree_of(), 0);
}

disk::heap_page_fill_header heap_impl::read_bitmap_header(std::uint32_t page, std::uint32_t offset) {
    return node_impl::read_value<disk::heap_page_fill_header>(data_tree_of()->get_page(page), offset);
}

void heap_impl::write_heap_header(const disk::heap_first_header& header) {
    node_impl::write_value(data_tree_of(), header, 0, m_node->data_tree_ref());
}

void heap_impl::write_bitmap_header(std::uint32_t page, const disk::heap_page_fill_header& header,
                                    std::uint32_t offset) {
    const auto at = static_cast<std::uint64_t>(page) * page_size + offset;
    node_impl::write_value(data_tree_of(), header, static_cast<std::uint32_t>(at), m_node->data_tree_ref());
}

void heap_impl::update_fill_level(std::uint32_t page, std::uint64_t used) {
    const std::uint8_t level = fill_level(page, used);
    const std::uint8_t mask = (page % 2 == 0) ? 0x0F : 0xF0;
    if (page < 8) {
        auto header = read_heap_header();
        auto& byte = header.page_fill_levels[page / 2];
        byte = static_cast<std::uint8_t>((byte & ~mask) | level);
        write_heap_header(header);
        return;
    }
    const std::uint32_t bitmap_page = (page - 8) / 128 * 128 + 8;
    auto bitmap = read_bitmap_header(bitmap_page, 0);
    auto& byte = bitmap.page_fill_levels[(page - bitmap_page) / 2];
    byte = static_cast<std::uint8_t>((byte & ~mask) | level);
    write_bitmap_header(bitmap_page, bitmap, 0);
}

void heap_impl::update_page_header(std::uint32_t page, std::vector<std::uint8_t>& buffer, std::uint64_t length,
                                   std::uint16_t page_map_offset) {
    if (page == 0) {
        auto header = read_heap_header();
        header.page_map_offset = page_map_offset;
        header.page_fill_levels[0] =
            static_cast<std::uint8_t>((header.page_fill_levels[0] & 0xF0) | fill_level(0, length));
        std::memcpy(buffer.data(), &header, sizeof(header));
    } else if (is_bitmap_page(page)) {
        auto header = read_bitmap_header(page, 0);
        header.page_map_offset = page_map_offset;
        header.page_fill_levels[0] =
            static_cast<std::uint8_t>((header.page_fill_levels[0] & 0xF0) | fill_level(page, length));
        std::memcpy(buffer.data(), &header, sizeof(header));
    } else {
        put_u16(buffer, 0, page_map_offset);
        update_fill_level(page, length);
    }
}

void heap_impl::store_page(std::uint32_t page, std::vector<std::uint8_t>& buffer) {
    if (page + 1 == page_count()) {
        data_tree_of()->resize(static_cast<std::uint64_t>(page) * page_size + buffer.size(), m_node->data_tree_ref());
    } else {
        // A page that is not the last keeps its full length.
        buffer.resize(page_size, 0);
    }
    write_page(page, buffer, 0);
}

heap_id heap_impl::allocate_item(std::uint64_t size) {
    if (size > heap_max_alloc_size) {
        throw std::invalid_argument("size exceeding max heap allocation size");
    }
    const std::uint32_t page = find_page_for(size);
    auto map = read_page_map(page);
    const std::uint16_t old_offset = map.page_map_offset;
    std::vector<std::uint8_t> kept(old_offset);
    read_page_bytes(page, kept, 0);

    const std::uint64_t old_end = map.offsets.back();
    const std::uint64_t end = old_end + size;
    map.alloc_count = static_cast<std::uint16_t>(map.alloc_count + 1);
    map.offsets.push_back(static_cast<std::uint16_t>(end));
    const std::uint32_t new_offset = even(end);
    const std::uint64_t length = new_offset + map.size();

    std::vector<std::uint8_t> buffer(length, 0);
    update_page_header(page, buffer, length, static_cast<std::uint16_t>(new_offset));
    // The items stay where they are; the new item's bytes stay zero.
    std::copy(kept.begin() + map.offsets[0], kept.begin() + static_cast<std::ptrdiff_t>(old_end),
              buffer.begin() + map.offsets[0]);
    put_u16(buffer, new_offset, map.alloc_count);
    put_u16(buffer, new_offset + 2, map.free_count);
    for (std::size_t k = 0; k < map.offsets.size(); ++k) {
        put_u16(buffer, new_offset + 4 + 2 * k, map.offsets[k]);
    }
    store_page(page, buffer);
    return (page << 16) | (static_cast<std::uint32_t>(map.alloc_count) << 5);
}

heap_id heap_impl::resize_item(heap_id hid, std::uint64_t new_size) {
    if (new_size > heap_max_alloc_size) {
        throw std::invalid_argument("size exceeding max heap allocation size");
    }
    const std::uint64_t old_size = item_size(hid);
    if (new_size == old_size) {
        return hid;
    }
    if (new_size == 0) {
        return 0;
    }
    if (old_size == 0) {
        return allocate_item(new_size);
    }
    const std::uint32_t page = hid >> 16;
    const std::uint32_t slot = ((hid >> 5) - 1) & 0x7FF;
    auto map = read_page_map(page);
    const std::uint64_t end = map.offsets.back();
    const auto delta = static_cast<std::int64_t>(new_size) - static_cast<std::int64_t>(old_size);
    if (delta > 0) {
        const std::uint8_t level = fill_level(page, end + map.size());
        const auto own = static_cast<std::uint8_t>(page % 2 == 0 ? level : level >> 4);
        // Growing in place must keep the page within its capacity.
        if (!heap_level_admits(own, static_cast<std::uint64_t>(delta)) ||
            even(end + static_cast<std::uint64_t>(delta)) + map.size() > page_size) {
            return allocate_item(new_size);
        }
    }
    const std::uint32_t start = map.offsets[slot];
    if (map.page_map_offset < start || map.page_map_offset < start + old_size) {
        throw std::invalid_argument("invalid heap id");
    }
    std::vector<std::uint8_t> kept(map.page_map_offset);
    read_page_bytes(page, kept, 0);
    for (std::size_t k = slot + 1; k < map.offsets.size(); ++k) {
        map.offsets[k] = static_cast<std::uint16_t>(map.offsets[k] + delta);
    }
    const std::uint64_t new_end = static_cast<std::uint64_t>(static_cast<std::int64_t>(end) + delta);
    const std::uint32_t new_offset = even(new_end);
    const std::uint64_t length = new_offset + map.size();

    std::vector<std::uint8_t> buffer(length, 0);
    update_page_header(page, buffer, length, static_cast<std::uint16_t>(new_offset));
    const std::uint64_t keep_end = start + std::min(old_size, new_size);
    std::copy(kept.begin() + map.offsets[0], kept.begin() + static_cast<std::ptrdiff_t>(keep_end),
              buffer.begin() + map.offsets[0]);
    std::copy(kept.begin() + static_cast<std::ptrdiff_t>(start + old_size),
              kept.begin() + static_cast<std::ptrdiff_t>(end),
              buffer.begin() + static_cast<std::ptrdiff_t>(start + new_size));
    put_u16(buffer, new_offset, map.alloc_count);
    put_u16(buffer, new_offset + 2, map.free_count);
    for (std::size_t k = 0; k < map.offsets.size(); ++k) {
        put_u16(buffer, new_offset + 4 + 2 * k, map.offsets[k]);
    }
    store_page(page, buffer);
    return hid;
}

}  // namespace pst
