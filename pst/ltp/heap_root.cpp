#include "pst/ltp/heap_root.h"

namespace pst {

heap_id heap_user_root(const heap_impl& heap) {
    const auto& n = heap.get_node();
    return node_impl::read_value<disk::heap_first_header>(n->ensure_data_tree(), 0).root_id;
}

void set_heap_user_root(const heap_impl& heap, heap_id root) {
    const auto& n = heap.get_node();
    auto header = node_impl::read_value<disk::heap_first_header>(n->ensure_data_tree(), 0);
    header.root_id = root;
    node_impl::write_value(n->ensure_data_tree(), header, 0, n->data_tree_ref());
}

}  // namespace pst
