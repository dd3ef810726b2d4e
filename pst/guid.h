// A property-set GUID as the PST format stores it: 16 bytes, the first three
// fields little-endian (the layout of the Windows GUID structure), compared
// byte for byte.
#pragma once

#include <array>
#include <cstdint>

namespace pst {

struct guid {
    std::array<std::uint8_t, 16> bytes{};

    bool operator==(const guid&) const = default;
};

// {data1-data2-data3-data4[0..1]-data4[2..7]} in its stored byte order.
constexpr guid make_guid(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3,
                         std::array<std::uint8_t, 8> data4) {
    guid g;
    for (int i = 0; i < 4; ++i) {
        g.bytes[i] = static_cast<std::uint8_t>(data1 >> (8 * i));
    }
    for (int i = 0; i < 2; ++i) {
        g.bytes[4 + i] = static_cast<std::uint8_t>(data2 >> (8 * i));
        g.bytes[6 + i] = static_cast<std::uint8_t>(data3 >> (8 * i));
    }
    for (int i = 0; i < 8; ++i) {
        g.bytes[8 + i] = data4[i];
    }
    return g;
}

// The property sets with a fixed GUID index in every name-to-id map.
inline constexpr guid null_guid{};
// PS_MAPI {00020328-0000-0000-C000-000000000046}
inline constexpr guid ps_mapi = make_guid(0x00020328, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46});
// PS_PUBLIC_STRINGS {00020329-0000-0000-C000-000000000046}
inline constexpr guid ps_public_strings = make_guid(0x00020329, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46});
// PSETID_Common {00062008-0000-0000-C000-000000000046}
inline constexpr guid psetid_common = make_guid(0x00062008, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46});

}  // namespace pst
