#include "pst/name_id_map.h"

#include "pst/pst_file.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/memory_database.h"
#include "util/TextConversion.h"

#include <algorithm>
#include <stdexcept>

namespace pst {

namespace {

constexpr std::size_t guid_size = 16;
constexpr std::size_t nameid_size = 8;
constexpr std::uint16_t guid_index_null = 0;
constexpr std::uint16_t guid_index_ps_mapi = 1;
constexpr std::uint16_t guid_index_public_strings = 2;
constexpr std::uint16_t guid_index_first_stream = 3;
// wGuid has 15 bits.
constexpr std::uint32_t guid_index_max = 0x7FFF;
// The highest property id a named property may get.
constexpr std::uint32_t named_prop_id_max = 0xFFFE;
constexpr std::uint32_t named_prop_id_base = 0x8000;

struct nameid {
    std::uint32_t property_id = 0;
    std::uint16_t guid_and_kind = 0;  // (wGuid << 1) | N
    std::uint16_t prop_index = 0;

    bool is_string() const { return (guid_and_kind & 1) != 0; }
    std::uint16_t guid_index() const { return static_cast<std::uint16_t>(guid_and_kind >> 1); }
};

std::uint32_t get_u32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bth_codec<std::uint32_t>::get(bytes.data() + at);
}

nameid read_nameid(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return {get_u32(bytes, at), bth_codec<std::uint16_t>::get(bytes.data() + at + 4),
            bth_codec<std::uint16_t>::get(bytes.data() + at + 6)};
}

void put_u32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    std::uint8_t buffer[4];
    bth_codec<std::uint32_t>::put(buffer, value);
    bytes.insert(bytes.end(), buffer, buffer + 4);
}

std::vector<std::uint8_t> encode_nameid(std::uint32_t property_id, std::uint32_t kind_and_index) {
    std::vector<std::uint8_t> bytes;
    put_u32(bytes, property_id);
    put_u32(bytes, kind_and_index);
    return bytes;
}

std::uint16_t well_known_guid_index(const guid& g, bool& found) {
    found = true;
    if (g == null_guid) {
        return guid_index_null;
    }
    if (g == ps_mapi) {
        return guid_index_ps_mapi;
    }
    if (g == ps_public_strings) {
        return guid_index_public_strings;
    }
    found = false;
    return 0;
}

}  // namespace

std::uint32_t name_hash(const named_prop& p) {
    if (!p.m_is_string) {
        return p.m_numeric_id;
    }
    const std::vector<std::uint8_t> bytes = QuorvelMIMEEngineCommon::wstring_to_bytes(p.m_name);
    return compute_crc(bytes.data(), bytes.size());
}

name_id_map::name_id_map(const node& n) : m_bag(n), m_bucket_count(m_bag.read_prop_4(tag_nameid_bucket_count)) {
    if (m_bucket_count == 0) {
        throw database_corrupt("name-to-id map with a bucket count of 0");
    }
    if (m_bucket_count > 0x10000u - nameid_bucket_base) {
        throw database_corrupt("name-to-id map with more buckets than property ids");
    }
}

std::vector<std::uint8_t> name_id_map::read_stream(prop_tag tag) const {
    if (!m_bag.prop_exists(tag)) {
        return {};
    }
    return m_bag.read_prop_bytes(tag);
}

std::uint16_t name_id_map::guid_index(const guid& g) const {
    bool well_known = false;
    const std::uint16_t index = well_known_guid_index(g, well_known);
    if (well_known) {
        return index;
    }
    const std::vector<std::uint8_t> stream = read_stream(tag_nameid_stream_guid);
    const std::size_t count =
        std::min<std::size_t>(stream.size() / guid_size, guid_index_max - guid_index_first_stream + 1);
    for (std::size_t k = 0; k < count; ++k) {
        if (std::equal(g.bytes.begin(), g.bytes.end(), stream.begin() + k * guid_size)) {
            return static_cast<std::uint16_t>(guid_index_first_stream + k);
        }
    }
    throw key_not_found<guid>(g);
}

std::uint32_t name_id_map::bucket_of(std::uint32_t hash, std::uint16_t w, bool is_string) const {
    const std::uint32_t kind = (static_cast<std::uint32_t>(w) << 1) | (is_string ? 1u : 0u);
    return (hash ^ kind) % m_bucket_count;
}

std::optional<prop_id> name_id_map::find_in_bucket(const named_prop& p, std::uint16_t w, std::uint32_t hash) const {
    const prop_tag bucket_tag =
        make_prop_tag(static_cast<prop_id>(nameid_bucket_base + bucket_of(hash, w, p.m_is_string)), 0x0102);
    const std::vector<std::uint8_t> bucket = read_stream(bucket_tag);

    // Read once, when a string name needs confirming.
    bool streams_read = false;
    std::vector<std::uint8_t> entries;
    std::vector<std::uint8_t> guids;
    std::vector<std::uint8_t> strings;
    std::vector<std::uint8_t> wanted_name;

    // A short last record never matches.
    for (std::size_t at = 0; at + nameid_size <= bucket.size(); at += nameid_size) {
        const nameid record = read_nameid(bucket, at);
        if (record.property_id != hash || record.is_string() != p.m_is_string || record.guid_index() != w) {
            continue;
        }
        if (!p.m_is_string) {
            return static_cast<prop_id>(named_prop_id_base ^ record.prop_index);
        }

        if (!streams_read) {
            entries = read_stream(tag_nameid_stream_entry);
            guids = read_stream(tag_nameid_stream_guid);
            strings = read_stream(tag_nameid_stream_string);
            wanted_name = QuorvelMIMEEngineCommon::wstring_to_bytes(p.m_name);
            streams_read = true;
        }
        if (record.prop_index >= entries.size() / nameid_size) {
            throw std::runtime_error("NameId index out of bounds.");
        }
        const nameid entry = read_nameid(entries, record.prop_index * nameid_size);
        // The entry's property set must be the name's.
        guid entry_guid;
        if (entry.guid_index() < guid_index_first_stream) {
            const guid fixed[] = {null_guid, ps_mapi, ps_public_strings};
            entry_guid = fixed[entry.guid_index()];
        } else {
            const std::size_t k = entry.guid_index() - guid_index_first_stream;
            if (k >= guids.size() / guid_size) {
                throw std::runtime_error("Guid index out of bound.");
            }
            std::copy_n(guids.begin() + k * guid_size, guid_size, entry_guid.bytes.begin());
        }
        if (!entry.is_string() || entry_guid != p.m_guid) {
            continue;
        }
        // The string record {u32 L, L bytes} at the entry's offset, only
        // when it lies wholly inside the string stream.
        const std::size_t offset = entry.property_id;
        if (offset > strings.size() || strings.size() - offset < 4) {
            continue;
        }
        const std::size_t length = get_u32(strings, offset);
        if (length > strings.size() - offset - 4) {
            continue;
        }
        const auto name_begin = strings.begin() + static_cast<std::ptrdiff_t>(offset + 4);
        if (length == wanted_name.size() && std::equal(wanted_name.begin(), wanted_name.end(), name_begin)) {
            return static_cast<prop_id>(named_prop_id_base ^ record.prop_index);
        }
    }
    return std::nullopt;
}

prop_id name_id_map::lookup(const named_prop& p) const {
    std::uint16_t w = 0;
    try {
        w = guid_index(p.m_guid);
    } catch (const key_not_found<guid>&) {
        throw key_not_found<named_prop>(p);
    }
    if (w == guid_index_ps_mapi) {
        // The MAPI property set names the ordinary properties by their ids.
        if (!p.m_is_string && p.m_numeric_id < named_prop_id_base) {
            return static_cast<prop_id>(p.m_numeric_id);
        }
        throw key_not_found<named_prop>(p);
    }
    if (const auto id = find_in_bucket(p, w, name_hash(p))) {
        return *id;
    }
    throw key_not_found<named_prop>(p);
}

void name_id_map::append_to_stream(prop_tag tag, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> stream = read_stream(tag);
    std::vector<char> value(stream.begin(), stream.end());
    value.insert(value.end(), bytes.begin(), bytes.end());
    m_bag.write_prop_raw(tag, value);
}

void name_id_map::add(const named_prop& p) {
    bool present = true;
    try {
        lookup(p);
    } catch (const key_not_found<named_prop>&) {
        present = false;
    }
    if (present) {
        throw duplicate_key<unsigned short>(static_cast<unsigned short>(p.m_numeric_id));
    }

    // Every stream is checked before the first one changes: a record
    // appended after a partial one could never be found again.
    const std::vector<std::uint8_t> entries = read_stream(tag_nameid_stream_entry);
    if (entries.size() % nameid_size != 0) {
        throw database_corrupt("name-to-id entry stream ends with a partial record");
    }
    const std::size_t k = entries.size() / nameid_size;
    if (named_prop_id_base + k > named_prop_id_max) {
        throw std::length_error("no named property id left");
    }
    const std::uint32_t hash = name_hash(p);

    bool new_guid = false;
    bool well_known = false;
    std::uint32_t w = well_known_guid_index(p.m_guid, well_known);
    if (!well_known) {
        try {
            w = guid_index(p.m_guid);
        } catch (const key_not_found<guid>&) {
            const std::vector<std::uint8_t> guids = read_stream(tag_nameid_stream_guid);
            if (guids.size() % guid_size != 0) {
                throw database_corrupt("name-to-id GUID stream ends with a partial GUID");
            }
            w = static_cast<std::uint32_t>(guid_index_first_stream + guids.size() / guid_size);
            if (w > guid_index_max) {
                throw std::length_error("no GUID index left");
            }
            new_guid = true;
        }
    }
    const std::uint32_t kind = (w << 1) | (p.m_is_string ? 1u : 0u);
    const std::uint32_t kind_and_index = (static_cast<std::uint32_t>(k) << 16) | kind;
    const prop_tag bucket_tag = make_prop_tag(
        static_cast<prop_id>(nameid_bucket_base + bucket_of(hash, static_cast<std::uint16_t>(w), p.m_is_string)),
        0x0102);
    if (read_stream(bucket_tag).size() % nameid_size != 0) {
        throw database_corrupt("name-to-id bucket ends with a partial record");
    }

    if (new_guid) {
        append_to_stream(tag_nameid_stream_guid,
                         std::vector<std::uint8_t>(p.m_guid.bytes.begin(), p.m_guid.bytes.end()));
    }
    std::uint32_t entry_id = p.m_numeric_id;
    if (p.m_is_string) {
        const std::vector<std::uint8_t> name = QuorvelMIMEEngineCommon::wstring_to_bytes(p.m_name);
        entry_id = static_cast<std::uint32_t>(read_stream(tag_nameid_stream_string).size());
        std::vector<std::uint8_t> record;
        put_u32(record, static_cast<std::uint32_t>(name.size()));
        record.insert(record.end(), name.begin(), name.end());
        append_to_stream(tag_nameid_stream_string, record);
    }
    append_to_stream(tag_nameid_stream_entry, encode_nameid(entry_id, kind_and_index));
    append_to_stream(bucket_tag, encode_nameid(hash, kind_and_index));

    // Streams kept in the heap reach the database only with the node.
    m_bag.get_node().save();
}

std::shared_ptr<name_id_map> get_name_id_map(pst_file& file) {
    if (!file.get_name_id_map()) {
        file.set_name_id_map(std::make_shared<name_id_map>(file.get_db()->lookup_node(nid_name_id_map)));
    }
    return file.get_name_id_map();
}

}  // namespace pst
