#include "pst/ltp/table.h"

#include "util/TextConversion.h"
#include "pst/ndb/node_database.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace pst {

namespace {

std::uint16_t get_u16(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bth_codec<std::uint16_t>::get(bytes.data() + offset);
}
std::uint32_t get_u32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bth_codec<std::uint32_t>::get(bytes.data() + offset);
}
void put_u16(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
    bth_codec<std::uint16_t>::put(bytes.data() + offset, value);
}
void put_u32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    bth_codec<std::uint32_t>::put(bytes.data() + offset, value);
}

// TCINFO field offsets.
constexpr std::size_t tcinfo_cols = 1;
constexpr std::size_t tcinfo_rgib = 2;
constexpr std::size_t tcinfo_row_index = 10;
constexpr std::size_t tcinfo_rows = 14;

std::vector<std::uint8_t> read_whole_item(heap_impl& heap, heap_id hid) {
    std::vector<std::uint8_t> bytes(hid == 0 ? 0 : heap.item_size(hid));
    if (!bytes.empty()) {
        heap.read_item(hid, bytes, 0);
    }
    return bytes;
}

std::vector<std::uint8_t> read_whole_node(node_impl& n) {
    std::vector<std::uint8_t> bytes(n.size());
    if (!bytes.empty()) {
        n.read(bytes, 0);
    }
    return bytes;
}

// The TCINFO tests shared by open_table and the table itself.
void check_tcinfo(const std::vector<std::uint8_t>& tcinfo, node_id nid) {
    if (!tcinfo.empty() && tcinfo[0] != disk::tcinfo_signature) {
        throw sig_mismatch("heap_sig_tc expected", 0, nid, tcinfo[0], disk::tcinfo_signature);
    }
    if (tcinfo.size() < disk::tcinfo_header_size) {
        throw database_corrupt("TCINFO shorter than its header");
    }
    const std::size_t columns = tcinfo[tcinfo_cols];
    if (tcinfo.size() < disk::tcinfo_header_size + columns * disk::tc_column_size) {
        throw database_corrupt("TCINFO shorter than its column descriptors");
    }
    const std::uint16_t end_1b = get_u16(tcinfo, tcinfo_rgib + 2 * disk::tci_1b);
    const std::uint16_t end_bm = get_u16(tcinfo, tcinfo_rgib + 2 * disk::tci_bm);
    if (end_bm == 0) {
        throw database_corrupt("TCINFO row size 0");
    }
    if (end_1b > end_bm) {
        throw database_corrupt("TCINFO cell existence bitmap ends before it starts");
    }
    // New columns go to the end of a width group: every group ends within the row.
    if (get_u16(tcinfo, tcinfo_rgib + 2 * disk::tci_4b) > end_bm ||
        get_u16(tcinfo, tcinfo_rgib + 2 * disk::tci_2b) > end_bm) {
        throw database_corrupt("TCINFO cells end past the row size");
    }
}

}  // namespace

std::uint8_t column_width_for_type(std::uint16_t type) {
    switch (type) {
    case 0x0002:
        return 2;
    case 0x0003:
    case 0x0004:
        return 4;
    case 0x0005:
    case 0x0006:
    case 0x0007:
        return 8;
    case 0x000A:
        return 4;
    case 0x000B:
        return 1;
    case 0x000D:
        return 4;
    case 0x0014:
        return 8;
    case 0x001E:
    case 0x001F:
        return 4;
    case 0x0040:
        return 8;
    case 0x0048:
        return 4;
    case 0x0102:
        return 4;
    case 0x1002:
    case 0x1003:
    case 0x1004:
    case 0x1005:
    case 0x1006:
    case 0x1007:
    case 0x1014:
    case 0x101E:
    case 0x101F:
    case 0x1040:
    case 0x1048:
    case 0x1102:
        return 4;
    default:
        throw std::invalid_argument("invalid type");
    }
}

// ---------------------------------------------------------------------------
// Opening

template <typename T, typename U>
basic_table<T, U>::basic_table(const std::shared_ptr<node_impl>& n) {
    auto heap = std::make_shared<heap_impl>(n, heap_sig_tc);
    const std::vector<std::uint8_t> tcinfo = read_whole_item(*heap, heap_user_root(*heap));
    check_tcinfo(tcinfo, n->get_id());
    // No row spans two pages of the row matrix.
    if (get_u16(tcinfo, tcinfo_rgib + 2 * disk::tci_bm) > matrix_page_size) {
        throw database_corrupt("TCINFO row size larger than a page");
    }

    m_row_index = open_bth<std::uint32_t, T>(heap, get_u32(tcinfo, tcinfo_row_index));

    const std::size_t count = tcinfo[tcinfo_cols];
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = disk::tcinfo_header_size + i * disk::tc_column_size;
        disk::tc_column col;
        col.tag = get_u32(tcinfo, at);
        col.ibData = get_u16(tcinfo, at + 4);
        col.cbData = tcinfo[at + 6];
        col.iBit = tcinfo[at + 7];
        m_columns[col.tag] = col;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        m_offsets[i] = get_u16(tcinfo, tcinfo_rgib + 2 * i);
    }
    // Every column's existence bit lies within the cell existence bitmap.
    const std::size_t ceb_bits = std::size_t{8} * (m_offsets[disk::tci_bm] - m_offsets[disk::tci_1b]);
    for (const auto& entry : m_columns) {
        if (entry.second.iBit >= ceb_bits) {
            throw database_corrupt("TCINFO column bit lies outside the cell existence bitmap");
        }
    }

    const heapnode_id rows = get_u32(tcinfo, tcinfo_rows);
    if (is_subnode_id(rows)) {
        m_row_matrix_node = n->lookup_subnode(rows).get_impl();
        check_matrix_pages();
    } else if (rows != 0) {
        m_row_matrix = read_whole_item(*heap, rows);
    }
}

std::shared_ptr<table_impl> open_table(const node& n) {
    if (n.get_id() == gust_table_nid) {
        throw not_implemented("gust table");
    }
    heap_impl heap(n.get_impl(), heap_sig_tc);
    const std::vector<std::uint8_t> tcinfo = read_whole_item(heap, heap_user_root(heap));
    check_tcinfo(tcinfo, n.get_id());
    const heap_id header_hid = get_u32(tcinfo, tcinfo_row_index);
    if (header_hid == 0 || heap.item_size(header_hid) < disk::bth_header_size) {
        throw database_corrupt("table row index header missing or too short");
    }
    if (read_bth_header(heap, header_hid).cbEnt == 4) {
        return std::make_shared<basic_table<std::uint32_t, std::uint64_t>>(n.get_impl());
    }
    return std::make_shared<basic_table<std::uint16_t, std::uint32_t>>(n.get_impl());
}

template <typename T, typename U>
void basic_table<T, U>::check_matrix_pages() const {
    if (heap().get_node()->ensure_data_tree()->page_capacity() != matrix_page_size) {
        throw not_implemented("row matrix in a sub-node needs pages of " + std::to_string(matrix_page_size) +
                              " bytes, which this database does not make");
    }
}

// ---------------------------------------------------------------------------
// Reading

template <typename T, typename U>
node_impl& basic_table<T, U>::get_node() {
    return *heap().get_node();
}

template <typename T, typename U>
const node_impl& basic_table<T, U>::get_node() const {
    return *heap().get_node();
}

template <typename T, typename U>
std::vector<std::uint8_t> basic_table<T, U>::read_tcinfo() const {
    return read_whole_item(heap(), heap_user_root(heap()));
}

template <typename T, typename U>
void basic_table<T, U>::write_tcinfo(const std::vector<std::uint8_t>& tcinfo) {
    heap().write_item(heap_user_root(heap()), tcinfo, 0);
}

template <typename T, typename U>
std::uint32_t basic_table<T, U>::rows_per_page() const {
    if (m_row_matrix_node) {
        m_row_matrix_node->ensure_data_tree();
        return matrix_page_size / row_size();
    }
    return static_cast<std::uint32_t>(m_row_matrix.size() / row_size());
}

template <typename T, typename U>
std::size_t basic_table<T, U>::size() const {
    if (!m_row_matrix_node) {
        return m_row_matrix.size() / row_size();
    }
    const auto tree = m_row_matrix_node->ensure_data_tree();
    const std::uint32_t pages = tree->page_count();
    if (pages == 0) {
        return 0;
    }
    const std::uint64_t last_page = tree->size() - std::uint64_t{pages - 1} * matrix_page_size;
    return std::size_t{pages - 1} * rows_per_page() + last_page / row_size();
}

template <typename T, typename U>
std::uint64_t basic_table<T, U>::subnode_row_position(std::uint32_t row, std::uint32_t per_page) const {
    return std::uint64_t{row / per_page} * matrix_page_size + std::uint64_t{row % per_page} * row_size();
}

template <typename T, typename U>
template <typename V>
V basic_table<T, U>::read_row_value(std::uint32_t row, std::uint16_t offset) const {
    if (row >= size()) {
        throw std::out_of_range("row >= size()");
    }
    if (m_row_matrix_node) {
        const std::uint32_t per_page = rows_per_page();
        const auto page = m_row_matrix_node->ensure_data_tree()->get_page(row / per_page);
        return node_impl::read_value<V>(page, (row % per_page) * row_size() + offset);
    }
    const std::size_t at = std::size_t{row} * row_size() + offset;
    if (at + sizeof(V) > m_row_matrix.size()) {
        throw database_corrupt("cell lies outside the row matrix");
    }
    V value;
    std::memcpy(&value, m_row_matrix.data() + at, sizeof(V));
    return value;
}

template <typename T, typename U>
std::vector<std::uint8_t> basic_table<T, U>::read_exists_bitmap(std::uint32_t row) const {
    if (row >= size()) {
        throw std::out_of_range("row >= size()");
    }
    const std::uint16_t start = m_offsets[disk::tci_1b];
    std::vector<std::uint8_t> bits(m_offsets[disk::tci_bm] - start);
    if (bits.empty()) {
        return bits;
    }
    if (m_row_matrix_node) {
        const std::uint32_t per_page = rows_per_page();
        const auto page = m_row_matrix_node->ensure_data_tree()->get_page(row / per_page);
        const std::uint32_t at = (row % per_page) * row_size() + start;
        if (at >= page->size() || page->size() - at < bits.size()) {
            throw std::out_of_range("offset >= size()");
        }
        node_impl::read_data(page, bits, at);
        return bits;
    }
    const std::size_t at = std::size_t{row} * row_size() + start;
    std::memcpy(bits.data(), m_row_matrix.data() + at, bits.size());
    return bits;
}

template <typename T, typename U>
const disk::tc_column& basic_table<T, U>::column(std::uint32_t tag) const {
    const auto it = m_columns.find(tag);
    if (it == m_columns.end()) {
        throw key_not_found<std::uint32_t>(tag);
    }
    return it->second;
}

template <typename T, typename U>
bool basic_table<T, U>::prop_exists(std::uint32_t row, std::uint32_t tag) const {
    const auto it = m_columns.find(tag);
    if (it == m_columns.end()) {
        return false;
    }
    const std::vector<std::uint8_t> bits = read_exists_bitmap(row);
    const std::uint8_t bit = it->second.iBit;
    if (bit / 8u >= bits.size()) {
        throw database_corrupt("column bit lies outside the cell existence bitmap");
    }
    return (bits[bit / 8u] & (0x80u >> (bit % 8u))) != 0;
}

template <typename T, typename U>
std::uint64_t basic_table<T, U>::get_cell_value(std::uint32_t row, std::uint32_t tag) const {
    if (!prop_exists(row, tag)) {
        throw key_not_found<std::uint32_t>(tag);
    }
    const disk::tc_column& col = column(tag);
    switch (col.cbData) {
    case 1:
        return read_row_value<std::uint8_t>(row, col.ibData);
    case 2:
        return read_row_value<std::uint16_t>(row, col.ibData);
    case 4:
        return read_row_value<std::uint32_t>(row, col.ibData);
    case 8:
        return read_row_value<std::uint64_t>(row, col.ibData);
    default:
        throw database_corrupt("get_cell_value: invalid cell size");
    }
}

template <typename T, typename U>
heapnode_id basic_table<T, U>::cell_hnid(std::uint32_t row, std::uint32_t tag) const {
    return static_cast<heapnode_id>(get_cell_value(row, tag));
}

template <typename T, typename U>
std::vector<std::uint8_t> basic_table<T, U>::read_cell(std::uint32_t row, std::uint32_t tag) const {
    const heapnode_id hnid = cell_hnid(row, tag);
    if (is_subnode_id(hnid)) {
        node sub = const_cast<node_impl&>(get_node()).lookup_subnode(hnid);
        return read_whole_node(*sub);
    }
    return read_whole_item(heap(), hnid);
}

template <typename T, typename U>
hnid_stream_device basic_table<T, U>::open_cell_stream(std::uint32_t row, std::uint32_t tag) {
    const heapnode_id hnid = cell_hnid(row, tag);
    if (is_subnode_id(hnid)) {
        return hnid_stream_device(get_node().lookup_subnode(hnid).get_impl());
    }
    return hnid_stream_device(m_row_index->get_heap(), hnid);
}

template <typename T, typename U>
std::size_t basic_table<T, U>::cell_size(std::uint32_t row, std::uint32_t tag) const {
    const heapnode_id hnid = cell_hnid(row, tag);
    if (is_subnode_id(hnid)) {
        return const_cast<node_impl&>(get_node()).lookup_subnode(hnid)->size();
    }
    return hnid == 0 ? 0 : heap().item_size(hnid);
}

template <typename T, typename U>
std::uint32_t basic_table<T, U>::lookup_row(std::uint32_t row_id) const {
    return static_cast<std::uint32_t>(m_row_index->lookup(row_id));
}

template <typename T, typename U>
std::vector<std::uint32_t> basic_table<T, U>::get_prop_list() const {
    std::vector<std::uint32_t> tags;
    tags.reserve(m_columns.size());
    for (const auto& entry : m_columns) {
        tags.push_back(entry.first);
    }
    return tags;
}

template <typename T, typename U>
std::uint16_t basic_table<T, U>::get_prop_type(std::uint32_t tag) const {
    return static_cast<std::uint16_t>(column(tag).tag & 0xFFFF);
}

template <typename T, typename U>
std::uint32_t basic_table<T, U>::get_row_id(std::uint32_t row) const {
    return read_row_value<std::uint32_t>(row, 0);
}

template <typename T, typename U>
bool basic_table<T, U>::column_exists(std::uint32_t tag) const {
    return m_columns.count(tag) != 0;
}

// ---------------------------------------------------------------------------
// Writing

template <typename T, typename U>
template <typename V>
void basic_table<T, U>::write_row_value(std::uint32_t row, V value, std::uint16_t offset) {
    if (row >= size()) {
        throw std::out_of_range("row >= size()");
    }
    std::vector<std::uint8_t> bytes(sizeof(V));
    std::memcpy(bytes.data(), &value, sizeof(V));
    if (m_row_matrix_node) {
        const std::uint64_t at = subnode_row_position(row, rows_per_page()) + offset;
        node_impl::write_value<V>(m_row_matrix_node->ensure_data_tree(), value, static_cast<std::uint32_t>(at),
                                  m_row_matrix_node->data_tree_ref());
        return;
    }
    const std::size_t at = std::size_t{row} * row_size() + offset;
    if (at + sizeof(V) > m_row_matrix.size()) {
        throw database_corrupt("cell lies outside the row matrix");
    }
    std::memcpy(m_row_matrix.data() + at, bytes.data(), sizeof(V));
    heap().write_item(get_u32(read_tcinfo(), tcinfo_rows), bytes, static_cast<std::uint32_t>(at));
}

template <typename T, typename U>
void basic_table<T, U>::write_exists_bitmap(std::uint32_t row, const std::vector<std::uint8_t>& bits) {
    if (row >= size()) {
        throw std::out_of_range("row >= size()");
    }
    const std::uint16_t start = m_offsets[disk::tci_1b];
    if (bits.size() != static_cast<std::size_t>(m_offsets[disk::tci_bm] - start)) {
        throw std::invalid_argument("invalid exists_bitmap");
    }
    if (bits.empty()) {
        return;
    }
    if (m_row_matrix_node) {
        const std::uint64_t at = subnode_row_position(row, rows_per_page()) + start;
        node_impl::write_data(m_row_matrix_node->ensure_data_tree(), bits, static_cast<std::uint32_t>(at),
                              m_row_matrix_node->data_tree_ref());
        return;
    }
    const std::size_t at = std::size_t{row} * row_size() + start;
    std::memcpy(m_row_matrix.data() + at, bits.data(), bits.size());
    heap().write_item(get_u32(read_tcinfo(), tcinfo_rows), bits, static_cast<std::uint32_t>(at));
}

template <typename T, typename U>
void basic_table<T, U>::set_exists_bit(std::uint32_t row, std::uint8_t bit) {
    std::vector<std::uint8_t> bits = read_exists_bitmap(row);
    if (bit / 8u >= bits.size()) {
        throw database_corrupt("column bit lies outside the cell existence bitmap");
    }
    bits[bit / 8u] = static_cast<std::uint8_t>(bits[bit / 8u] | (0x80u >> (bit % 8u)));
    write_exists_bitmap(row, bits);
}

template <typename T, typename U>
void basic_table<T, U>::clear_exists_bit(std::uint32_t row, std::uint8_t bit) {
    std::vector<std::uint8_t> bits = read_exists_bitmap(row);
    if (bit / 8u >= bits.size()) {
        throw database_corrupt("column bit lies outside the cell existence bitmap");
    }
    bits[bit / 8u] = static_cast<std::uint8_t>(bits[bit / 8u] & ~(0x80u >> (bit % 8u)));
    write_exists_bitmap(row, bits);
}

template <typename T, typename U>
void basic_table<T, U>::set_cell_value(std::uint32_t row, std::uint32_t tag, std::uint64_t value) {
    if (row >= size()) {
        throw std::out_of_range("row >= size()");
    }
    const auto it = m_columns.find(tag);
    if (it == m_columns.end()) {
        throw std::invalid_argument("invalid prop_tag");
    }
    const disk::tc_column col = it->second;
    switch (col.cbData) {
    case 1:
        write_row_value<std::uint8_t>(row, static_cast<std::uint8_t>(value), col.ibData);
        break;
    case 2:
        write_row_value<std::uint16_t>(row, static_cast<std::uint16_t>(value), col.ibData);
        break;
    case 4:
        write_row_value<std::uint32_t>(row, static_cast<std::uint32_t>(value), col.ibData);
        break;
    case 8:
        write_row_value<std::uint64_t>(row, value, col.ibData);
        break;
    default:
        throw std::invalid_argument("invalid val");
    }
    set_exists_bit(row, col.iBit);
}

template <typename T, typename U>
void basic_table<T, U>::delete_cell_value(std::uint32_t row, std::uint32_t tag) {
    if (row >= size()) {
        throw std::out_of_range("row >= size()");
    }
    clear_exists_bit(row, column(tag).iBit);
}

template <typename T, typename U>
void basic_table<T, U>::write_cell(std::uint32_t row, std::uint32_t tag, const std::vector<std::uint8_t>& value) {
    if (value.empty()) {
        return;
    }
    if (row >= size()) {
        throw std::out_of_range("row >= size()");
    }
    if (column(tag).cbData != 4) {
        throw std::invalid_argument("invalid prop_tag");
    }
    std::vector<std::uint8_t> stored = value;
    if (get_prop_type(tag) == prop_type_string8) {
        // An 8-bit string column keeps one byte per character: the value
        // comes as UTF-16LE and each character keeps its low 8 bits.
        const std::wstring text = QuorvelMIMEEngineCommon::bytes_to_wstring(value.begin(), value.end());
        stored.clear();
        stored.reserve(text.size());
        for (const wchar_t c : text) {
            stored.push_back(static_cast<std::uint8_t>(c & 0xFF));
        }
    }

    if (stored.size() <= max_heap_value_size) {
        const heap_id hid = heap().allocate_item(stored.size());
        if (!stored.empty()) {
            heap().write_item(hid, stored, 0);
        }
        set_cell_value(row, tag, hid);
        return;
    }
    node_impl& table_node = get_node();
    const node_id nid = table_node.get_db()->alloc_nid(nid_type_ltp);
    node sub = table_node.create_subnode(nid);
    sub->resize(stored.size());
    sub->write(stored, 0);
    sub->save();
    set_cell_value(row, tag, nid);
}

template <typename T, typename U>
void basic_table<T, U>::store_heap_matrix(std::vector<std::uint8_t>& tcinfo) {
    const heapnode_id held = get_u32(tcinfo, tcinfo_rows);
    const heap_id hid =
        held != 0 ? heap().resize_item(held, m_row_matrix.size()) : heap().allocate_item(m_row_matrix.size());
    put_u32(tcinfo, tcinfo_rows, hid);
    if (hid != 0 && !m_row_matrix.empty()) {
        heap().write_item(hid, m_row_matrix, 0);
    }
}

template <typename T, typename U>
std::uint64_t basic_table<T, U>::subnode_matrix_size(std::uint32_t rows, std::uint32_t per_page,
                                                     std::uint16_t row_bytes) const {
    if (rows == 0) {
        return 0;
    }
    const std::uint32_t last = rows - 1;
    return std::uint64_t{last / per_page} * matrix_page_size + std::uint64_t{last % per_page + 1} * row_bytes;
}

template <typename T, typename U>
std::vector<std::uint8_t> basic_table<T, U>::read_subnode_rows(std::uint32_t rows, std::uint32_t per_page,
                                                               std::uint16_t row_bytes) const {
    const std::vector<std::uint8_t> data = read_whole_node(*m_row_matrix_node);
    std::vector<std::uint8_t> packed(std::size_t{rows} * row_bytes);
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint64_t at =
            std::uint64_t{r / per_page} * matrix_page_size + std::uint64_t{r % per_page} * row_bytes;
        if (at + row_bytes > data.size()) {
            throw database_corrupt("row matrix shorter than its rows");
        }
        std::memcpy(packed.data() + std::size_t{r} * row_bytes, data.data() + at, row_bytes);
    }
    return packed;
}

template <typename T, typename U>
void basic_table<T, U>::write_subnode_rows(const std::vector<std::uint8_t>& packed, std::uint16_t row_bytes) {
    const std::uint32_t rows = static_cast<std::uint32_t>(packed.size() / row_bytes);
    const std::uint32_t per_page = matrix_page_size / row_bytes;
    std::vector<std::uint8_t> data(subnode_matrix_size(rows, per_page, row_bytes));
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint64_t at =
            std::uint64_t{r / per_page} * matrix_page_size + std::uint64_t{r % per_page} * row_bytes;
        std::memcpy(data.data() + at, packed.data() + std::size_t{r} * row_bytes, row_bytes);
    }
    m_row_matrix_node->resize(data.size());
    if (!data.empty()) {
        m_row_matrix_node->write(data, 0);
    }
}

template <typename T, typename U>
void basic_table<T, U>::move_matrix_to_subnode(std::vector<std::uint8_t>& tcinfo, bool save_now) {
    node_impl& table_node = get_node();
    const node_id nid = table_node.get_db()->alloc_nid(nid_type_ltp);
    node sub = table_node.create_subnode(nid);
    m_row_matrix_node = sub.get_impl();
    write_subnode_rows(m_row_matrix, row_size());
    m_row_matrix.clear();
    put_u32(tcinfo, tcinfo_rows, nid);
    if (save_now) {
        m_row_matrix_node->save();
    }
}

template <typename T, typename U>
std::uint32_t basic_table<T, U>::add_row(std::uint32_t row_id) {
    try {
        m_row_index->lookup(row_id);
        throw duplicate_key<std::uint32_t>(row_id);
    } catch (const key_not_found<std::uint32_t>&) {
    }

    const std::size_t count = size();
    if (count > std::numeric_limits<T>::max()) {
        throw std::length_error("add_row: the row index cannot address more rows");
    }
    if (!m_row_matrix_node && m_row_matrix.size() + row_size() > max_heap_row_matrix) {
        check_matrix_pages();
    }

    std::vector<std::uint8_t> tcinfo = read_tcinfo();
    const std::uint32_t r = static_cast<std::uint32_t>(count);

    auto result = m_row_index->insert(row_id, static_cast<T>(r));
    m_row_index = std::dynamic_pointer_cast<row_index_type>(result.first);
    const heap_id header_hid = get_u32(tcinfo, tcinfo_row_index);
    disk::bth_header header = read_bth_header(heap(), header_hid);
    if (header.hidRoot != m_row_index->get_id()) {
        header.hidRoot = m_row_index->get_id();
        write_bth_header(heap(), header_hid, header);
    }

    if (m_row_matrix_node) {
        const std::uint32_t per_page = rows_per_page();
        const std::uint32_t page = r / per_page;
        const auto tree = m_row_matrix_node->ensure_data_tree();
        std::uint64_t last_length = 0;
        if (page + 1 == tree->page_count()) {
            last_length = tree->size() - std::uint64_t{page} * matrix_page_size;
        }
        const std::uint64_t at = std::uint64_t{page} * matrix_page_size + last_length;
        m_row_matrix_node->resize(at + row_size());
        m_row_matrix_node->write(std::vector<std::uint8_t>(row_size()), static_cast<std::uint32_t>(at));
    } else {
        m_row_matrix.resize(m_row_matrix.size() + row_size());
        if (m_row_matrix.size() <= max_heap_row_matrix) {
            store_heap_matrix(tcinfo);
        } else {
            move_matrix_to_subnode(tcinfo, false);
        }
        write_tcinfo(tcinfo);
    }

    set_cell_value(r, tag_ltp_row_id, row_id);
    set_cell_value(r, tag_ltp_row_ver, 0);
    return r;
}

template <typename T, typename U>
void basic_table<T, U>::add_column(std::uint32_t tag) {
    if (m_columns.count(tag) != 0) {
        throw duplicate_key<std::uint32_t>(tag);
    }
    const std::uint32_t rows = static_cast<std::uint32_t>(size());
    const std::uint32_t old_per_page = rows_per_page();
    const std::uint16_t old_row_size = row_size();
    const std::uint8_t width = column_width_for_type(static_cast<std::uint16_t>(tag & 0xFFFF));
    const std::vector<std::uint8_t> old_tcinfo = read_tcinfo();
    if (m_columns.size() >= max_table_columns || old_tcinfo[tcinfo_cols] >= max_table_columns) {
        throw std::length_error("add_column: a table holds at most 255 columns");
    }

    // The new layout.
    const std::uint8_t bit = static_cast<std::uint8_t>(m_columns.size());
    std::array<std::uint16_t, 4> offsets = m_offsets;
    // The CEB gains the bytes the new column's bit needs: one byte at most
    // for a table whose descriptors count its bits, more for a stored table
    // whose CEB is shorter than its column count.
    const std::size_t ceb_bytes = static_cast<std::size_t>(offsets[disk::tci_bm] - offsets[disk::tci_1b]);
    if (ceb_bytes <= bit / 8u) {
        offsets[disk::tci_bm] = static_cast<std::uint16_t>(offsets[disk::tci_bm] + (bit / 8u + 1 - ceb_bytes));
    }
    std::uint16_t ib = 0;
    if (width == 8 || width == 4) {
        ib = m_offsets[disk::tci_4b] != 0   ? m_offsets[disk::tci_4b]
             : m_offsets[disk::tci_2b] != 0 ? m_offsets[disk::tci_2b]
                                            : m_offsets[disk::tci_1b];
        offsets[disk::tci_4b] += width;
        offsets[disk::tci_2b] += width;
    } else if (width == 2) {
        ib = m_offsets[disk::tci_2b] != 0 ? m_offsets[disk::tci_2b] : m_offsets[disk::tci_1b];
        offsets[disk::tci_2b] += width;
    } else {
        ib = m_offsets[disk::tci_1b];
    }
    offsets[disk::tci_1b] += width;
    offsets[disk::tci_bm] += width;
    const std::uint16_t new_row_size = offsets[disk::tci_bm];

    if (!m_row_matrix_node && std::size_t{rows} * new_row_size > max_heap_row_matrix) {
        check_matrix_pages();
    }

    // Columns and offsets.
    for (auto& entry : m_columns) {
        if (entry.second.ibData >= ib) {
            entry.second.ibData = static_cast<std::uint16_t>(entry.second.ibData + width);
        }
    }
    m_columns[tag] = disk::tc_column{tag, ib, width, bit};
    m_offsets = offsets;

    // Every row re-laid into the new layout.
    const std::vector<std::uint8_t> old_rows =
        m_row_matrix_node ? read_subnode_rows(rows, old_per_page, old_row_size) : m_row_matrix;
    std::vector<std::uint8_t> new_rows(std::size_t{rows} * new_row_size);
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint8_t* from = old_rows.data() + std::size_t{r} * old_row_size;
        std::uint8_t* to = new_rows.data() + std::size_t{r} * new_row_size;
        std::memcpy(to, from, ib);
        std::memcpy(to + ib + width, from + ib, old_row_size - ib);
        // New cell bytes and a new CEB byte stay zero; the new column's bit is clear.
        to[offsets[disk::tci_1b] + bit / 8u] =
            static_cast<std::uint8_t>(to[offsets[disk::tci_1b] + bit / 8u] & ~(0x80u >> (bit % 8u)));
    }

    std::vector<std::uint8_t> tcinfo(disk::tcinfo_header_size);
    std::memcpy(tcinfo.data(), old_tcinfo.data(), disk::tcinfo_header_size);
    if (m_row_matrix_node) {
        write_subnode_rows(new_rows, new_row_size);
    } else {
        m_row_matrix = std::move(new_rows);
        if (m_row_matrix.size() <= max_heap_row_matrix) {
            store_heap_matrix(tcinfo);
        } else {
            move_matrix_to_subnode(tcinfo, true);
        }
    }

    // The TCINFO rewritten: counts, offsets, descriptors in ascending tag order.
    tcinfo[tcinfo_cols] = static_cast<std::uint8_t>(m_columns.size());
    for (std::size_t i = 0; i < 4; ++i) {
        put_u16(tcinfo, tcinfo_rgib + 2 * i, m_offsets[i]);
    }
    for (const auto& entry : m_columns) {
        const std::size_t at = tcinfo.size();
        tcinfo.resize(at + disk::tc_column_size);
        put_u32(tcinfo, at, entry.second.tag);
        put_u16(tcinfo, at + 4, entry.second.ibData);
        tcinfo[at + 6] = entry.second.cbData;
        tcinfo[at + 7] = entry.second.iBit;
    }
    const heap_id root = heap().resize_item(heap_user_root(heap()), tcinfo.size());
    set_heap_user_root(heap(), root);
    heap().write_item(root, tcinfo, 0);
}

template <typename T, typename U>
void basic_table<T, U>::delete_row(std::uint32_t row) {
    const std::uint32_t rows = static_cast<std::uint32_t>(size());
    if (row >= rows) {
        throw std::out_of_range("row >= size()");
    }
    m_row_index->remove(get_row_id(row));
    for (std::uint32_t p = row + 1; p < rows && m_row_index->num_values() != 0; ++p) {
        const std::uint32_t id = get_row_id(p);
        const std::uint32_t position = static_cast<std::uint32_t>(m_row_index->lookup(id));
        if (position > row) {
            m_row_index->modify(id, static_cast<T>(position - 1));
        }
    }

    std::vector<std::uint8_t> tcinfo = read_tcinfo();
    if (m_row_matrix_node) {
        std::vector<std::uint8_t> packed = read_subnode_rows(rows, rows_per_page(), row_size());
        const auto first = packed.begin() + static_cast<std::ptrdiff_t>(std::size_t{row} * row_size());
        packed.erase(first, first + row_size());
        write_subnode_rows(packed, row_size());
        return;
    }
    const auto first = m_row_matrix.begin() + static_cast<std::ptrdiff_t>(std::size_t{row} * row_size());
    m_row_matrix.erase(first, first + row_size());
    store_heap_matrix(tcinfo);
    write_tcinfo(tcinfo);
}

template <typename T, typename U>
void basic_table<T, U>::save() {
    if (m_row_matrix_node) {
        m_row_matrix_node->save();
    }
    get_node().save();
}

template class basic_table<std::uint16_t, std::uint32_t>;
template class basic_table<std::uint32_t, std::uint64_t>;

}  // namespace pst
