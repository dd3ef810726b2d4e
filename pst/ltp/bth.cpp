#include "pst/ltp/bth.h"

namespace pst {

disk::bth_header read_bth_header(heap_impl& heap, heap_id hid) {
    std::vector<std::uint8_t> bytes(disk::bth_header_size);
    heap.read_item(hid, bytes, 0);
    disk::bth_header header;
    header.bType = bytes[0];
    header.cbKey = bytes[1];
    header.cbEnt = bytes[2];
    header.bIdxLevels = bytes[3];
    header.hidRoot = bth_codec<std::uint32_t>::get(bytes.data() + 4);
    return header;
}

void write_bth_header(heap_impl& heap, heap_id hid, const disk::bth_header& header) {
    std::vector<std::uint8_t> bytes(disk::bth_header_size);
    bytes[0] = header.bType;
    bytes[1] = header.cbKey;
    bytes[2] = header.cbEnt;
    bytes[3] = header.bIdxLevels;
    bth_codec<std::uint32_t>::put(bytes.data() + 4, header.hidRoot);
    heap.write_item(hid, bytes, 0);
}

heap_id create_bth(heap_impl& heap) {
    const heap_id hid = heap.allocate_item(disk::bth_header_size);
    disk::bth_header header;
    header.bType = disk::bth_signature;
    header.cbKey = static_cast<std::uint8_t>(bth_codec<std::uint16_t>::size);
    header.cbEnt = static_cast<std::uint8_t>(bth_codec<disk::prop_entry>::size);
    write_bth_header(heap, hid, header);
    return hid;
}

// The three forms the library uses.
template class bth_leaf_node<std::uint16_t, disk::prop_entry>;
template class bth_nonleaf_node<std::uint16_t, disk::prop_entry>;
template class bth_leaf_node<std::uint32_t, std::uint16_t>;
template class bth_nonleaf_node<std::uint32_t, std::uint16_t>;
template class bth_leaf_node<std::uint32_t, std::uint32_t>;
template class bth_nonleaf_node<std::uint32_t, std::uint32_t>;

}  // namespace pst
