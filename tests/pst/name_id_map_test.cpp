#include "tests/pst/pst_test_helpers.h"
#include "tests/pst/byte_helpers.h"

#include "pst/fixed_prop.h"
#include "pst/name_id_map.h"
#include "pst/pst_file.h"
#include "pst/ndb/exceptions.h"
#include "pst/ndb/memory_database.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace pst;
using pst_test::u16le;

namespace {

using bytes = std::vector<std::uint8_t>;

bytes le32(std::uint32_t v) { return pst_test::le(v, 4); }

bytes cat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// A NAMEID record {dwPropertyID, (wPropIdx << 16) | (wGuid << 1) | N}.
bytes nameid(std::uint32_t id, std::uint16_t index, std::uint16_t guid_index, bool is_string) {
    return cat({le32(id), le32((static_cast<std::uint32_t>(index) << 16) |
                               (static_cast<std::uint32_t>(guid_index) << 1) | (is_string ? 1u : 0u))});
}

prop_tag bucket_tag(std::uint32_t bucket) { return ((0x1000 + bucket) << 16) | 0x0102; }

// {01234567-89AB-CDEF-0123-456789ABCDEF}: a property set of no one's.
const guid some_guid = make_guid(0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF});

// A database whose node 0x61 holds the given properties, laid out by the test.
struct map_database {
    std::shared_ptr<memory_node_database> db = memory_node_database::create();

    explicit map_database(std::optional<std::uint32_t> bucket_count,
                          const std::vector<std::pair<prop_tag, bytes>>& streams = {}) {
        property_bag bag(db->create_node(nid_name_id_map, 0));
        if (bucket_count) {
            write_fixed_prop(bag, tag_nameid_bucket_count, *bucket_count);
        }
        for (const auto& [tag, value] : streams) {
            bag.write_prop_bytes(tag, value);
        }
        bag.get_node().save();
    }

    name_id_map open() const { return name_id_map(db->lookup_node(nid_name_id_map)); }
    bytes stored(prop_tag tag) const {
        property_bag bag(db->lookup_node(nid_name_id_map));
        return bag.prop_exists(tag) ? bag.read_prop_bytes(tag) : bytes{};
    }
    bool has(prop_tag tag) const { return property_bag(db->lookup_node(nid_name_id_map)).prop_exists(tag); }
};

}  // namespace

TEST(NameIdMap, HashesNamesWithTheCrcOfTheirUtf16Bytes) {
    const struct {
        named_prop name;
        std::uint32_t hash;
    } cases[] = {
        {{ps_public_strings, L"abc"}, 0x1C57DB13},
        {{ps_public_strings, L"x-mailer"}, 0xFF504E89},
        {{ps_public_strings, L"HHNUTD"}, 0x0B2CDD35},
        {{ps_public_strings, L"F8QhsUgHo"}, 0x0B2CDD35},
        {{ps_public_strings, L""}, 0},
        {{psetid_common, 0x8510u}, 0x8510},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name_hash(c.name), c.hash) << std::hex << c.hash;
    }
}

// The published stream-id example: "x-mailer" in the first GUID of the GUID
// stream (index 3), string name, 31 buckets: (0xFF504E89 ^ 7) % 31 = 15.
TEST(NameIdMap, PutsAStringNameIntoTheBucketOfItsHashAndGuidIndex) {
    map_database m(31, {{tag_nameid_stream_guid, bytes(some_guid.bytes.begin(), some_guid.bytes.end())}});
    m.open().add({some_guid, L"x-mailer"});
    EXPECT_EQ(m.stored(bucket_tag(15)), nameid(0xFF504E89, 0, 3, true));
    EXPECT_EQ(m.stored(tag_nameid_stream_entry), nameid(0, 0, 3, true));
    // The first string record starts the string stream: {u32 L, name}.
    EXPECT_EQ(m.stored(tag_nameid_stream_string), cat({le32(16), u16le("x-mailer")}));
    EXPECT_EQ(m.open().lookup({some_guid, L"x-mailer"}), 0x8000);
}

TEST(NameIdMap, AddsPsetidCommonSideEffectsByteForByte) {
    // Five earlier names, no GUID stream entries yet.
    bytes entries;
    for (std::uint16_t k = 0; k < 5; ++k) {
        entries = cat({entries, nameid(0x100 + k, k, 2, false)});
    }
    map_database m(251, {{tag_nameid_stream_guid, {}}, {tag_nameid_stream_entry, entries}});

    name_id_map map = m.open();
    EXPECT_EQ(map.get_bucket_count(), 251u);
    map.add({psetid_common, 0x8510u});
    EXPECT_EQ(map.lookup({psetid_common, 0x8510u}), 0x8005);

    // Read back from the database: the add saved node 0x61.
    EXPECT_EQ(m.stored(tag_nameid_stream_guid),
              (bytes{0x08, 0x20, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}));
    const bytes record = {0x10, 0x85, 0x00, 0x00, 0x06, 0x00, 0x05, 0x00};
    EXPECT_EQ(m.stored(tag_nameid_stream_entry), cat({entries, record}));
    // (0x8510 ^ 6) % 251 = 185: property 0x10B90102.
    EXPECT_EQ(m.stored(0x10B90102), record);
    EXPECT_FALSE(m.has(tag_nameid_stream_string));
    EXPECT_EQ(m.open().lookup({psetid_common, 0x8510u}), 0x8005);
    EXPECT_EQ(m.open().guid_index(psetid_common), 3);
    EXPECT_THROW(map.add({psetid_common, 0x8510u}), duplicate_key<unsigned short>);
}

TEST(NameIdMap, TellsCollidingNamesApartByTheirStoredNames) {
    map_database m(251);
    name_id_map map = m.open();
    map.add({ps_public_strings, L"HHNUTD"});
    map.add({ps_public_strings, L"F8QhsUgHo"});
    // One bucket, two records with the same hash.
    const std::uint32_t bucket = (0x0B2CDD35 ^ ((2 << 1) | 1)) % 251;
    EXPECT_EQ(m.stored(bucket_tag(bucket)), cat({nameid(0x0B2CDD35, 0, 2, true), nameid(0x0B2CDD35, 1, 2, true)}));

    name_id_map reopened = m.open();
    EXPECT_EQ(reopened.lookup({ps_public_strings, L"HHNUTD"}), 0x8000);
    EXPECT_EQ(reopened.lookup({ps_public_strings, L"F8QhsUgHo"}), 0x8001);
    EXPECT_THROW(reopened.lookup({ps_public_strings, L"hhnutd"}), key_not_found<named_prop>);
    EXPECT_THROW(reopened.lookup({ps_mapi, L"HHNUTD"}), key_not_found<named_prop>);
    EXPECT_THROW(reopened.add({ps_public_strings, L"F8QhsUgHo"}), duplicate_key<unsigned short>);
}

// A bucket record whose hash is that of "X-MAILER" but whose entry names
// "x-mailer": only the exact name matches.
TEST(NameIdMap, ComparesStoredNamesWithCase) {
    const std::uint32_t upper_hash = name_hash({ps_public_strings, L"X-MAILER"});
    const std::uint32_t bucket = (upper_hash ^ 5) % 251;
    map_database m(251, {{tag_nameid_stream_entry, nameid(0, 0, 2, true)},
                         {tag_nameid_stream_string, cat({le32(16), u16le("x-mailer")})},
                         {bucket_tag(bucket), nameid(upper_hash, 0, 2, true)}});
    EXPECT_THROW(m.open().lookup({ps_public_strings, L"X-MAILER"}), key_not_found<named_prop>);
}

TEST(NameIdMap, AnswersPsMapiNumbersWithoutTheMap) {
    // No streams, no buckets: nothing of the map is read.
    map_database m(251);
    name_id_map map = m.open();
    EXPECT_EQ(map.lookup({ps_mapi, 0x0037u}), 0x0037);
    EXPECT_EQ(map.lookup({ps_mapi, 0x7FFFu}), 0x7FFF);
    EXPECT_THROW(map.lookup({ps_mapi, 0x8001u}), key_not_found<named_prop>);
    EXPECT_THROW(map.lookup({ps_mapi, L"Subject"}), key_not_found<named_prop>);
    try {
        map.add({ps_mapi, 0x0037u});
        ADD_FAILURE() << "a PS_MAPI property id was added";
    } catch (const duplicate_key<unsigned short>& e) {
        EXPECT_EQ(e.get_key(), 0x0037);
        EXPECT_STREQ(e.what(), "Property already exists");
    }
}

TEST(NameIdMap, GivesTheWellKnownGuidIndexesAndRefusesUnknownGuids) {
    map_database m(251);
    name_id_map map = m.open();
    EXPECT_EQ(map.guid_index(null_guid), 0);
    EXPECT_EQ(map.guid_index(ps_mapi), 1);
    EXPECT_EQ(map.guid_index(ps_public_strings), 2);
    // No GUID stream at all: an unknown GUID is simply not there.
    try {
        map.guid_index(some_guid);
        ADD_FAILURE();
    } catch (const key_not_found<guid>& e) {
        EXPECT_EQ(e.get_key(), some_guid);
    }
    EXPECT_THROW(map.lookup({some_guid, 1u}), key_not_found<named_prop>);
}

TEST(NameIdMap, KeepsTheWholeNameInItsMissAfterTheMapIsGone) {
    std::optional<key_not_found<named_prop>> miss;
    {
        map_database m(251);
        try {
            m.open().lookup({psetid_common, L"a name that is not there"});
        } catch (const key_not_found<named_prop>& e) {
            miss = e;
        }
    }
    ASSERT_TRUE(miss.has_value());
    EXPECT_STREQ(miss->what(), "key not found");
    EXPECT_EQ(miss->get_key(), named_prop(psetid_common, L"a name that is not there"));
}

TEST(NameIdMap, KnowsEveryAddedNameWhenOpenedAgainFromTheDatabase) {
    map_database m(nameid_default_bucket_count);
    pst_file file(m.db);
    const std::shared_ptr<name_id_map> map = get_name_id_map(file);
    EXPECT_EQ(get_name_id_map(file), map) << "the map is made once per file";

    // Enough names that every stream moves from the heap into a sub-node.
    const int count = 500;
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0) {
            map->add({psetid_common, static_cast<std::uint32_t>(0x8000 + i)});
        } else {
            map->add({some_guid, L"name-" + std::to_wstring(i)});
        }
    }
    name_id_map reopened = m.open();
    for (int i = 0; i < count; ++i) {
        const named_prop p = i % 2 == 0 ? named_prop(psetid_common, static_cast<std::uint32_t>(0x8000 + i))
                                        : named_prop(some_guid, L"name-" + std::to_wstring(i));
        EXPECT_EQ(reopened.lookup(p), 0x8000 + i) << i;
    }
    EXPECT_EQ(reopened.guid_index(psetid_common), 3);
    EXPECT_EQ(reopened.guid_index(some_guid), 4);
}

TEST(NameIdMap, RefusesAMapWithoutUsableBuckets) {
    EXPECT_THROW(map_database(0).open(), database_corrupt);
    EXPECT_THROW(map_database(0xF001).open(), database_corrupt);
    EXPECT_EQ(map_database(0xF000).open().get_bucket_count(), 0xF000u);
    EXPECT_THROW(map_database(std::nullopt).open(), key_not_found<unsigned short>);
}

// Records that point outside their streams: the lookup never reads past a
// stream; a string record that does not fit never matches.
TEST(NameIdMap, NeverReadsPastItsStreams) {
    const named_prop abc(ps_public_strings, L"abc");
    const std::uint32_t abc_bucket = (0x1C57DB13 ^ 5) % 251;
    const bytes abc_record = cat({le32(6), u16le("abc")});
    const struct {
        const char* what;
        bytes entries;
        bytes strings;
        bytes bucket;
    } cases[] = {
        {"string offset past the stream", nameid(100, 0, 2, true), abc_record, nameid(0x1C57DB13, 0, 2, true)},
        {"string length past the stream", nameid(0, 0, 2, true), cat({le32(60), u16le("abc")}),
         nameid(0x1C57DB13, 0, 2, true)},
        {"length field cut short", nameid(10, 0, 2, true), cat({abc_record, bytes{6, 0}}),
         nameid(0x1C57DB13, 0, 2, true)},
        {"entry says numeric", nameid(0, 0, 2, false), abc_record, nameid(0x1C57DB13, 0, 2, true)},
        {"short last bucket record", nameid(0, 0, 2, true), abc_record, bytes{0x13, 0xDB, 0x57, 0x1C, 0x05, 0x00}},
    };
    for (const auto& c : cases) {
        map_database m(251, {{tag_nameid_stream_entry, c.entries},
                             {tag_nameid_stream_string, c.strings},
                             {bucket_tag(abc_bucket), c.bucket}});
        EXPECT_THROW(m.open().lookup(abc), key_not_found<named_prop>) << c.what;
    }
    // The control: the same map laid out soundly finds the name.
    map_database sound(251, {{tag_nameid_stream_entry, nameid(0, 0, 2, true)},
                             {tag_nameid_stream_string, abc_record},
                             {bucket_tag(abc_bucket), nameid(0x1C57DB13, 0, 2, true)}});
    EXPECT_EQ(sound.open().lookup(abc), 0x8000);
}

TEST(NameIdMap, ReportsRecordsThatNameMissingEntriesOrGuids) {
    const named_prop abc(some_guid, L"abc");
    const std::uint32_t bucket = (0x1C57DB13 ^ 7) % 251;
    const bytes guids(some_guid.bytes.begin(), some_guid.bytes.end());
    const bytes strings = cat({le32(6), u16le("abc")});
    const struct {
        bytes entries;
        bytes bucket;
        const char* text;
    } cases[] = {
        {nameid(0, 0, 3, true), nameid(0x1C57DB13, 1, 3, true), "NameId index out of bounds."},
        {nameid(0, 0, 4, true), nameid(0x1C57DB13, 0, 3, true), "Guid index out of bound."},
    };
    for (const auto& c : cases) {
        map_database m(251, {{tag_nameid_stream_guid, guids},
                             {tag_nameid_stream_entry, c.entries},
                             {tag_nameid_stream_string, strings},
                             {bucket_tag(bucket), c.bucket}});
        try {
            m.open().lookup(abc);
            ADD_FAILURE() << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

// An add that would append a record where no reader finds it is refused
// before any stream changes.
TEST(NameIdMap, RefusesToAddToStreamsEndingInAPartialRecord) {
    const named_prop p(some_guid, 7u);
    const std::uint32_t bucket = (7 ^ (3 << 1)) % 251;
    const std::vector<std::pair<prop_tag, bytes>> layouts[] = {
        {{tag_nameid_stream_entry, bytes(12, 0)}},
        {{tag_nameid_stream_guid, bytes(20, 0)}},
        {{bucket_tag(bucket), bytes(5, 0)}},
    };
    for (const auto& layout : layouts) {
        map_database m(251, layout);
        EXPECT_THROW(m.open().add(p), database_corrupt) << std::hex << layout[0].first;
        for (const auto& [tag, value] : layout) {
            EXPECT_EQ(m.stored(tag), value);
        }
        EXPECT_FALSE(m.has(tag_nameid_stream_string));
    }
}

TEST(NameIdMap, StopsAtTheLastPropertyIdInsteadOfWrapping) {
    bytes entries;
    entries.reserve(0x7FFE * 8);
    for (std::uint32_t k = 0; k < 0x7FFE; ++k) {
        const bytes record = nameid(k, static_cast<std::uint16_t>(k), 2, false);
        entries.insert(entries.end(), record.begin(), record.end());
    }
    map_database m(251, {{tag_nameid_stream_entry, entries}});
    name_id_map map = m.open();
    map.add({psetid_common, 1u});
    EXPECT_EQ(map.lookup({psetid_common, 1u}), 0xFFFE);
    EXPECT_THROW(map.add({psetid_common, 2u}), std::length_error);
    EXPECT_THROW(map.lookup({psetid_common, 2u}), key_not_found<named_prop>);
}
