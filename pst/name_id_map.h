// The named property lookup map of a PST database (node 0x61): the property
// context that gives MAPI named properties their property ids, 0x8000 + the
// index of their record in the entry stream.
//
// Properties of node 0x61 (all little-endian):
//   0x00010003  PidTagNameidBucketCount   number of hash buckets
//   0x00020102  PidTagNameidStreamGuid    16-byte GUIDs; the first has GUID index 3
//   0x00030102  PidTagNameidStreamEntry   8-byte NAMEID records in property-id order
//   0x00040102  PidTagNameidStreamString  records {u32 byte length L, L bytes of
//                                         UTF-16LE name}, back to back, unaligned
//   (0x1000 + b) << 16 | 0x0102           bucket b: the NAMEID records of the
//                                         names that hash into it, in the order added
//
// NAMEID record: u32 dwPropertyID; u16 (wGuid << 1) | N, N set for a string
// name; u16 wPropIdx. In the entry stream dwPropertyID is the numeric id or,
// for a string name, the offset of its record in the string stream; in a
// bucket it is the name's hash: the numeric id, or the CRC of the PST format
// over the name's UTF-16LE bytes. The bucket of a name is
// (hash XOR ((wGuid << 1) | N)) modulo the bucket count.
//
// GUID indexes: 0 the null GUID, 1 PS_MAPI, 2 PS_PUBLIC_STRINGS, 3 + k the
// k-th GUID of the GUID stream. A stream that is absent reads as empty.
//
// Failures: a name the map does not hold is key_not_found<named_prop> (the
// exception keeps the whole name); a GUID neither well known nor in the GUID
// stream is key_not_found<guid>; records of the map that point outside their
// streams are runtime errors ("NameId index out of bounds.", "Guid index out
// of bound.") or simply never match; a map that cannot be read or extended
// safely is database_corrupt.
#pragma once

#include "pst/guid.h"
#include "pst/named_prop.h"
#include "pst/ltp/property_bag.h"
#include "pst/ndb/node.h"
#include "pst/ndb/types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pst {

class pst_file;

inline constexpr node_id nid_name_id_map = 0x61;

inline constexpr prop_tag tag_nameid_bucket_count = 0x00010003;
inline constexpr prop_tag tag_nameid_stream_guid = 0x00020102;
inline constexpr prop_tag tag_nameid_stream_entry = 0x00030102;
inline constexpr prop_tag tag_nameid_stream_string = 0x00040102;
// The first property id of the bucket streams.
inline constexpr prop_id nameid_bucket_base = 0x1000;
// The bucket count of a new map.
inline constexpr std::uint32_t nameid_default_bucket_count = 251;

// The hash of a name: its numeric id, or the CRC of its UTF-16LE bytes.
std::uint32_t name_hash(const named_prop& p);

class name_id_map {
public:
    // Opens the map on its node. A bucket count of 0, or one so large that
    // the bucket streams' property ids would pass 0xFFFF, is database_corrupt;
    // an absent bucket count is the bag's key_not_found<unsigned short>.
    explicit name_id_map(const node& n);

    // The GUID index of a property set; key_not_found<guid> when the GUID is
    // none of the three well-known ones and not in the GUID stream.
    std::uint16_t guid_index(const guid& g) const;
    // The property id of a named property; key_not_found<named_prop> when the
    // map does not hold it. Numeric names of PS_MAPI below 0x8000 are their
    // own property ids.
    prop_id lookup(const named_prop& p) const;
    // Enters the name into the map and saves node 0x61, so that a map opened
    // later knows the id. duplicate_key<unsigned short> when the map already
    // holds the name; length_error when no property id or GUID index is left.
    void add(const named_prop& p);

    std::uint32_t get_bucket_count() const { return m_bucket_count; }
    const property_bag& get_bag() const { return m_bag; }

private:
    std::vector<std::uint8_t> read_stream(prop_tag tag) const;
    // The property id, when the bucket holds the name.
    std::optional<prop_id> find_in_bucket(const named_prop& p, std::uint16_t w, std::uint32_t hash) const;
    std::uint32_t bucket_of(std::uint32_t hash, std::uint16_t w, bool is_string) const;
    void append_to_stream(prop_tag tag, const std::vector<std::uint8_t>& bytes);

    property_bag m_bag;
    std::uint32_t m_bucket_count;
};

// The map of a PST file: made over node 0x61 on first need, then kept in the
// file and handed out again for every later conversion into the same file.
std::shared_ptr<name_id_map> get_name_id_map(pst_file& file);

}  // namespace pst
