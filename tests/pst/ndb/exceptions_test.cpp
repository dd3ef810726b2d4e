#include "pst/ndb/exceptions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct named_key {
    std::wstring name;
    unsigned int id = 0;
};

template <typename E>
std::string what_of(const E& e) {
    try {
        throw e;
    } catch (const std::exception& caught) {
        return caught.what();
    }
}

TEST(PstExceptions, KeyNotFoundKeepsItsKeyAndFixedText) {
    EXPECT_EQ(what_of(pst::key_not_found<unsigned int>(0x21)), "key not found");
    EXPECT_EQ(what_of(pst::key_not_found<unsigned short>(0x3001)), "key not found");
    EXPECT_EQ(what_of(pst::key_not_found<named_key>(named_key{L"x", 1})), "key not found");

    // The key outlives the object it was copied from.
    try {
        std::wstring name = L"Keywords";
        pst::key_not_found<named_key> error(named_key{name, 0x8510});
        name.clear();
        throw error;
    } catch (const pst::key_not_found<named_key>& e) {
        EXPECT_EQ(e.get_key().name, L"Keywords");
        EXPECT_EQ(e.get_key().id, 0x8510u);
    }
}

TEST(PstExceptions, DuplicateKeyTextDependsOnKeyType) {
    struct row {
        std::string text;
        std::string expected;
    };
    const row rows[] = {
        {what_of(pst::duplicate_key<unsigned int>(0x671)), "Node already exists"},
        // A duplicate table column is reported with the same text.
        {what_of(pst::duplicate_key<unsigned int>(0x0037001F)), "Node already exists"},
        {what_of(pst::duplicate_key<unsigned short>(0x8001)), "Property already exists"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.text, r.expected);
    }
    try {
        throw pst::duplicate_key<unsigned short>(0x8001);
    } catch (const pst::duplicate_key<unsigned short>& e) {
        EXPECT_EQ(e.get_key(), 0x8001);
    }
}

TEST(PstExceptions, SigMismatchIsADatabaseCorruptWithItsMembers) {
    try {
        throw pst::sig_mismatch("invalid heap_sig", 0, 0x21, 0xAB, 0xEC);
    } catch (const pst::database_corrupt& e) {
        EXPECT_STREQ(e.what(), "invalid heap_sig");
        const auto* sig = dynamic_cast<const pst::sig_mismatch*>(&e);
        ASSERT_NE(sig, nullptr);
        EXPECT_EQ(sig->get_location(), 0u);
        EXPECT_EQ(sig->get_id(), 0x21u);
        EXPECT_EQ(sig->get_actual(), 0xABu);
        EXPECT_EQ(sig->get_expected(), 0xECu);
    }
    EXPECT_THROW(throw pst::database_corrupt("get_cell_value: invalid cell size"), std::runtime_error);
}

TEST(PstExceptions, NotImplementedIsALogicError) {
    try {
        throw pst::not_implemented("gust table");
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "gust table");
    }
}

}  // namespace
