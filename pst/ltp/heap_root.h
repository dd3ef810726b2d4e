// The client's root of a heap: the heap id in the heap header (hidUserRoot)
// that names the structure a client keeps in the heap (a property context's
// B-tree header, a table context's TCINFO).
#pragma once

#include "pst/ltp/heap.h"
#include "pst/ndb/node.h"
#include "pst/ndb/types.h"

namespace pst {

// hidUserRoot of the heap; 0 when the client has not set it.
heap_id heap_user_root(const heap_impl& heap);
// Sets hidUserRoot and writes the heap header back.
void set_heap_user_root(const heap_impl& heap, heap_id root);

}  // namespace pst
