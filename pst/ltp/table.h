// The table context (TC): a table of rows stored in one node. Each row is a
// fixed-size record of cells with a cell existence bitmap (CEB); a row is found
// by its row id through the row index, a B-tree on heap; the TCINFO record at
// the heap's root describes the columns.
//
// The row matrix lives in one heap item while it is at most 3579 bytes long,
// then in a sub-node of the table's node, cut into pages of 8176 bytes (the
// Unicode form) or 8180 bytes (the ANSI form); no row spans two pages.
//
// Every change is written into the table's heap or sub-nodes at once; save()
// hands the nodes to the node layer.
#pragma once

#include "pst/ltp/bth.h"
#include "pst/ltp/heap.h"
#include "pst/ltp/heap_root.h"
#include "pst/ndb/node.h"
#include "pst/ltp/property_bag.h"
#include "pst/ndb/types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace pst {

namespace disk {

// TCOLDESC.
struct tc_column {
    std::uint32_t tag = 0;
    std::uint16_t ibData = 0;
    std::uint8_t cbData = 0;
    std::uint8_t iBit = 0;
};

inline constexpr std::uint8_t tcinfo_signature = 0x7C;
inline constexpr std::size_t tcinfo_header_size = 22;
inline constexpr std::size_t tc_column_size = 8;

// Indexes of TCINFO.rgib.
inline constexpr std::size_t tci_4b = 0;
inline constexpr std::size_t tci_2b = 1;
inline constexpr std::size_t tci_1b = 2;
inline constexpr std::size_t tci_bm = 3;

}  // namespace disk

// Node 0x730 is refused as a table.
inline constexpr node_id gust_table_nid = 0x730;
// The two cells every new row gets: its row id and its version.
inline constexpr std::uint32_t tag_ltp_row_id = 0x67F20003;
inline constexpr std::uint32_t tag_ltp_row_ver = 0x67F30003;
// Largest row matrix kept in a heap item.
inline constexpr std::size_t max_heap_row_matrix = 3579;
// A table has at most this many columns (cCols is one byte).
inline constexpr std::size_t max_table_columns = 255;

// The width of a cell of a property type; invalid_argument "invalid type"
// for a type a table cannot hold.
std::uint8_t column_width_for_type(std::uint16_t type);

class table_impl : public std::enable_shared_from_this<table_impl> {
public:
    virtual ~table_impl() = default;

    // The row's position from the row index; key_not_found when absent.
    virtual std::uint32_t lookup_row(std::uint32_t row_id) const = 0;
    // The node of the table's heap.
    virtual node_impl& get_node() = 0;
    virtual const node_impl& get_node() const = 0;
    // The cell's value, widened without sign; key_not_found carrying the tag
    // for a tag without a column or a cell without value.
    virtual std::uint64_t get_cell_value(std::uint32_t row, std::uint32_t tag) const = 0;
    // The value of a variable-size cell.
    virtual std::vector<std::uint8_t> read_cell(std::uint32_t row, std::uint32_t tag) const = 0;
    virtual hnid_stream_device open_cell_stream(std::uint32_t row, std::uint32_t tag) = 0;
    // Every column's tag, in ascending order.
    virtual std::vector<std::uint32_t> get_prop_list() const = 0;
    virtual std::uint16_t get_prop_type(std::uint32_t tag) const = 0;
    virtual std::uint32_t get_row_id(std::uint32_t row) const = 0;
    virtual std::size_t size() const = 0;
    virtual bool prop_exists(std::uint32_t row, std::uint32_t tag) const = 0;
    virtual std::size_t cell_size(std::uint32_t row, std::uint32_t tag) const = 0;

    virtual void save() = 0;
    // Adds a row (its two row cells set) and returns its position.
    virtual std::uint32_t add_row(std::uint32_t row_id) = 0;
    virtual void add_column(std::uint32_t tag) = 0;
    virtual void delete_row(std::uint32_t row) = 0;
    virtual void delete_cell_value(std::uint32_t row, std::uint32_t tag) = 0;
    virtual void set_cell_value(std::uint32_t row, std::uint32_t tag, std::uint64_t value) = 0;
    virtual void write_cell(std::uint32_t row, std::uint32_t tag, const std::vector<std::uint8_t>& value) = 0;
    virtual bool column_exists(std::uint32_t tag) const = 0;
};

// The table, over the row position type of its row index (unsigned short in
// the ANSI form, unsigned int in the Unicode form) and a second type that
// marks the file form (unsigned int: ANSI, unsigned long long: Unicode).
template <typename T, typename U>
class basic_table : public table_impl {
public:
    using row_index_type = bth_node<std::uint32_t, T>;
    // Page size of the row matrix in a sub-node.
    static constexpr std::uint32_t matrix_page_size = sizeof(U) == 8 ? 8176 : 8180;

    explicit basic_table(const std::shared_ptr<node_impl>& n);

    std::uint32_t lookup_row(std::uint32_t row_id) const override;
    node_impl& get_node() override;
    const node_impl& get_node() const override;
    std::uint64_t get_cell_value(std::uint32_t row, std::uint32_t tag) const override;
    std::vector<std::uint8_t> read_cell(std::uint32_t row, std::uint32_t tag) const override;
    hnid_stream_device open_cell_stream(std::uint32_t row, std::uint32_t tag) override;
    std::vector<std::uint32_t> get_prop_list() const override;
    std::uint16_t get_prop_type(std::uint32_t tag) const override;
    std::uint32_t get_row_id(std::uint32_t row) const override;
    std::size_t size() const override;
    bool prop_exists(std::uint32_t row, std::uint32_t tag) const override;
    std::size_t cell_size(std::uint32_t row, std::uint32_t tag) const override;

    void save() override;
    std::uint32_t add_row(std::uint32_t row_id) override;
    void add_column(std::uint32_t tag) override;
    void delete_row(std::uint32_t row) override;
    void delete_cell_value(std::uint32_t row, std::uint32_t tag) override;
    void set_cell_value(std::uint32_t row, std::uint32_t tag, std::uint64_t value) override;
    void write_cell(std::uint32_t row, std::uint32_t tag, const std::vector<std::uint8_t>& value) override;
    bool column_exists(std::uint32_t tag) const override;

    // Rows per page of the row matrix (in the heap form: the row count).
    std::uint32_t rows_per_page() const;
    std::vector<std::uint8_t> read_exists_bitmap(std::uint32_t row) const;
    void write_exists_bitmap(std::uint32_t row, const std::vector<std::uint8_t>& bits);
    void set_exists_bit(std::uint32_t row, std::uint8_t bit);
    void clear_exists_bit(std::uint32_t row, std::uint8_t bit);
    // A 1-, 2-, 4- or 8-byte value at offset within a row.
    template <typename V>
    V read_row_value(std::uint32_t row, std::uint16_t offset) const;
    template <typename V>
    void write_row_value(std::uint32_t row, V value, std::uint16_t offset);

    // Inspection of the model.
    bool in_subnode_form() const { return static_cast<bool>(m_row_matrix_node); }
    const std::array<std::uint16_t, 4>& get_offsets() const { return m_offsets; }
    const std::map<std::uint32_t, disk::tc_column>& get_columns() const { return m_columns; }
    const std::shared_ptr<row_index_type>& get_row_index() const { return m_row_index; }
    std::shared_ptr<node_impl> get_row_matrix_node() const { return m_row_matrix_node; }

private:
    heap_impl& heap() const { return *m_row_index->get_heap(); }
    std::uint16_t row_size() const { return m_offsets[disk::tci_bm]; }
    std::vector<std::uint8_t> read_tcinfo() const;
    void write_tcinfo(const std::vector<std::uint8_t>& tcinfo);
    const disk::tc_column& column(std::uint32_t tag) const;
    // Where a row lies in the sub-node's data.
    std::uint64_t subnode_row_position(std::uint32_t row, std::uint32_t per_page) const;
    std::uint64_t subnode_matrix_size(std::uint32_t rows, std::uint32_t per_page, std::uint16_t row_bytes) const;
    // All rows of the sub-node matrix, back to back.
    std::vector<std::uint8_t> read_subnode_rows(std::uint32_t rows, std::uint32_t per_page,
                                                std::uint16_t row_bytes) const;
    // Replaces the sub-node matrix by the rows given back to back.
    void write_subnode_rows(const std::vector<std::uint8_t>& rows, std::uint16_t row_bytes);
    // Fails before any change when the row matrix would have to go into
    // pages this database cannot make.
    void check_matrix_pages() const;
    // Moves the heap-held matrix into a new sub-node (saved when save_now).
    void move_matrix_to_subnode(std::vector<std::uint8_t>& tcinfo, bool save_now);
    // Writes the heap-held matrix into its item (resized or allocated) and
    // records its id in tcinfo.
    void store_heap_matrix(std::vector<std::uint8_t>& tcinfo);
    heapnode_id cell_hnid(std::uint32_t row, std::uint32_t tag) const;

    std::shared_ptr<row_index_type> m_row_index;
    std::vector<std::uint8_t> m_row_matrix;
    std::shared_ptr<node_impl> m_row_matrix_node;
    std::map<std::uint32_t, disk::tc_column> m_columns;
    std::array<std::uint16_t, 4> m_offsets{};
};

extern template class basic_table<std::uint16_t, std::uint32_t>;
extern template class basic_table<std::uint32_t, std::uint64_t>;

// Opens a node as a table: the Unicode form when the row index's entry size
// is 4, the ANSI form otherwise.
std::shared_ptr<table_impl> open_table(const node& n);

// The handle through which callers hold a table.
class table {
public:
    explicit table(std::shared_ptr<table_impl> impl) : m_pimpl(std::move(impl)) {}
    explicit table(const node& n) : m_pimpl(open_table(n)) {}

    table_impl* operator->() const { return m_pimpl.get(); }
    table_impl& operator*() const { return *m_pimpl; }
    const std::shared_ptr<table_impl>& get_impl() const { return m_pimpl; }

private:
    std::shared_ptr<table_impl> m_pimpl;
};

}  // namespace pst
