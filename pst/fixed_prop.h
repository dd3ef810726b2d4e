// Fixed-size values of up to 4 bytes (types 0x0003 and 0x000B) live in their
// property record itself: they go straight into the property B-tree of a
// bag, whose root the bag then keeps.
#pragma once

#include "pst/ltp/property_bag.h"

#include <cstdint>
#include <memory>

namespace pst {

inline void write_fixed_prop(property_bag& bag, prop_tag tag, std::uint32_t value) {
    auto result = bag.get_root()->insert(get_prop_id(tag), disk::prop_entry{get_prop_type_of(tag), value});
    bag.set_root(std::dynamic_pointer_cast<property_bag::root_type>(result.first));
}

}  // namespace pst
