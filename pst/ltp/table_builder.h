// Builds an empty table in a node that has no data yet: a heap with the table
// client signature, a row index (Unicode form: 4-byte row positions) and a
// TCINFO holding the two row columns every row gets (row id and row version),
// then every further column asked for. The message layer uses it for the
// recipient and attachment table templates.
#pragma once

#include "pst/ndb/node.h"
#include "pst/ltp/table.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pst {

// Makes the table in n (which must hold no data) and returns it opened; the
// further columns are added in the order given. The table's node is the one
// its heap uses (get_node()); nothing is saved.
std::shared_ptr<table_impl> create_empty_table(const node& n, const std::vector<std::uint32_t>& columns = {});

}  // namespace pst
