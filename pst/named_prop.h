// A MAPI named property: a property set (its GUID) and either a 32-bit
// numeric id or a wide-string name. The name-to-id map gives it a property id
// from 0x8000 upward.
#pragma once

#include "pst/guid.h"

#include <cstdint>
#include <string>
#include <utility>

namespace pst {

struct named_prop {
    guid m_guid;
    bool m_is_string = false;
    std::uint32_t m_numeric_id = 0;  // meaningful when not a string
    std::wstring m_name;             // meaningful when a string

    named_prop(const guid& g, std::uint32_t numeric_id) : m_guid(g), m_numeric_id(numeric_id) {}
    named_prop(const guid& g, std::wstring name) : m_guid(g), m_is_string(true), m_name(std::move(name)) {}

    bool operator==(const named_prop&) const = default;
};

}  // namespace pst
