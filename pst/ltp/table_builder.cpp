#include "pst/ltp/table_builder.h"

#include <stdexcept>

namespace pst {

std::shared_ptr<table_impl> create_empty_table(const node& n, const std::vector<std::uint32_t>& columns) {
    auto heap = std::make_shared<heap_impl>(n, heap_sig_tc);
    if (heap_user_root(*heap) != 0) {
        throw std::invalid_argument("create_empty_table: the node already holds a table");
    }

    // The row index: an empty tree of row id -> 4-byte row position.
    disk::bth_header header;
    header.bType = disk::bth_signature;
    header.cbKey = 4;
    header.cbEnt = 4;
    const heap_id row_index = heap->allocate_item(disk::bth_header_size);
    write_bth_header(*heap, row_index, header);

    // TCINFO: the row id cell at 0 and the row version cell at 4, one CEB byte.
    std::vector<std::uint8_t> tcinfo(disk::tcinfo_header_size + 2 * disk::tc_column_size);
    tcinfo[0] = disk::tcinfo_signature;
    tcinfo[1] = 2;
    const std::uint16_t rgib[4] = {8, 8, 8, 9};
    for (std::size_t i = 0; i < 4; ++i) {
        bth_codec<std::uint16_t>::put(tcinfo.data() + 2 + 2 * i, rgib[i]);
    }
    bth_codec<std::uint32_t>::put(tcinfo.data() + 10, row_index);
    const disk::tc_column row_columns[2] = {{tag_ltp_row_id, 0, 4, 0}, {tag_ltp_row_ver, 4, 4, 1}};
    for (std::size_t i = 0; i < 2; ++i) {
        std::uint8_t* at = tcinfo.data() + disk::tcinfo_header_size + i * disk::tc_column_size;
        bth_codec<std::uint32_t>::put(at, row_columns[i].tag);
        bth_codec<std::uint16_t>::put(at + 4, row_columns[i].ibData);
        at[6] = row_columns[i].cbData;
        at[7] = row_columns[i].iBit;
    }
    const heap_id root = heap->allocate_item(tcinfo.size());
    heap->write_item(root, tcinfo, 0);
    set_heap_user_root(*heap, root);

    std::shared_ptr<table_impl> result = open_table(node(heap->get_node()));
    for (const std::uint32_t tag : columns) {
        result->add_column(tag);
    }
    return result;
}

}  // namespace pst
