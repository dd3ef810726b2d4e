#include "platform/filetype/HfsCodes.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include <boost/filesystem.hpp>
#include <sys/xattr.h>

namespace fs = boost::filesystem;
using namespace brindlemark::platform;

namespace {

class HfsCodesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / fs::unique_path("hfs-%%%%-%%%%");
        fs::create_directories(dir);
        file = (dir / "Inbox.mbox").string();
        std::ofstream(file) << "From - x\n";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Whether the file system under the test directory keeps user attributes.
    bool xattrsSupported() const {
        const std::string probe = (dir / "probe").string();
        std::ofstream(probe) << "x";
        return ::setxattr(probe.c_str(), "user.brindlemark.probe", "1", 1, 0) == 0;
    }

    std::array<unsigned char, 32> finderInfo(ssize_t* size = nullptr) const {
        std::array<unsigned char, 32> info{};
        const ssize_t got = ::getxattr(file.c_str(), kFinderInfoAttribute, info.data(), info.size());
        if (size) *size = got;
        return info;
    }

    fs::path dir;
    std::string file;
};

}  // namespace

TEST(HfsCode, FirstCharacterIsMostSignificant) {
    EXPECT_EQ(hfsCode("MBOX"), 0x4D424F58u);
    EXPECT_EQ(hfsCode("TEXT"), 0x54455854u);
    EXPECT_EQ(hfsCode("OPIM"), 0x4F50494Du);
}

TEST_F(HfsCodesTest, WritesTypeAndCreatorIntoThirtyTwoByteFinderInfo) {
    if (!xattrsSupported()) GTEST_SKIP() << "file system keeps no user extended attributes";

    ASSERT_TRUE(setHfsTypeAndCreator(file, hfsCode("MBOX"), hfsCode("OPIM")));
    ssize_t size = 0;
    const auto info = finderInfo(&size);
    ASSERT_EQ(size, 32);
    const std::array<unsigned char, 8> codes{'M', 'B', 'O', 'X', 'O', 'P', 'I', 'M'};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(info[i], codes[i]) << "byte " << i;
    for (size_t i = 8; i < 32; ++i)
        EXPECT_EQ(info[i], 0) << "byte " << i;
}

TEST_F(HfsCodesTest, KeepsTheRestOfExistingFinderInfo) {
    if (!xattrsSupported()) GTEST_SKIP() << "file system keeps no user extended attributes";

    std::array<unsigned char, 32> old{};
    old.fill(0xAB);
    ASSERT_EQ(::setxattr(file.c_str(), kFinderInfoAttribute, old.data(), old.size(), 0), 0);

    ASSERT_TRUE(setHfsTypeAndCreator(file, hfsCode("TEXT"), hfsCode("OPIM")));
    const auto info = finderInfo();
    EXPECT_EQ(info[0], 'T');
    EXPECT_EQ(info[7], 'M');
    for (size_t i = 8; i < 32; ++i)
        EXPECT_EQ(info[i], 0xAB) << "byte " << i;

    // Setting the codes again replaces them, nothing else.
    ASSERT_TRUE(setHfsTypeAndCreator(file, hfsCode("MBOX"), hfsCode("OPIM")));
    EXPECT_EQ(finderInfo()[0], 'M');
    EXPECT_EQ(finderInfo()[8], 0xAB);
}

TEST_F(HfsCodesTest, MissingFileIsReportedWithoutThrowing) {
    EXPECT_FALSE(setHfsTypeAndCreator((dir / "absent").string(), hfsCode("MBOX"), hfsCode("OPIM")));
    EXPECT_FALSE(fs::exists(dir / "absent"));
}
