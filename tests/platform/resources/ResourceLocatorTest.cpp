#include "platform/resources/ResourceLocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;
using namespace brindlemark::platform;

namespace {

// Sets or clears the override variable for one test and puts the old value back.
class ScopedResourcesDir {
public:
    explicit ScopedResourcesDir(const char* value) {
        if (const char* old = std::getenv(kResourcesDirVariable)) saved = old;
        if (value)
            ::setenv(kResourcesDirVariable, value, 1);
        else
            ::unsetenv(kResourcesDirVariable);
    }
    ~ScopedResourcesDir() {
        if (saved)
            ::setenv(kResourcesDirVariable, saved->c_str(), 1);
        else
            ::unsetenv(kResourcesDirVariable);
    }

private:
    std::optional<std::string> saved;
};

class ResourceLocatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / fs::unique_path("res-%%%%-%%%%");
        fs::create_directories(dir / "sub.xml");
        std::ofstream((dir / "Entourage_Archive.xml").string()) << "<a/>";
        std::ofstream((dir / "Entourage_PkgInfo").string()) << "XXXXXXXX";
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

}  // namespace

TEST_F(ResourceLocatorTest, OverrideDirectoryIsTheOnlyOneSearched) {
    ScopedResourcesDir env(dir.string().c_str());

    ASSERT_EQ(resourceSearchDirectories(), std::vector<std::string>{dir.string()});
    EXPECT_EQ(pathForResource("Entourage_Archive", "xml"), (dir / "Entourage_Archive.xml").string());
    EXPECT_EQ(pathForResource("Entourage_PkgInfo", ""), (dir / "Entourage_PkgInfo").string());
    // Present in the build tree, absent here: not found.
    EXPECT_EQ(pathForResource("Entourage_Info", "plist"), "");
    // A directory of the resource's name is not a resource; nor is a wrong type.
    EXPECT_EQ(pathForResource("sub", "xml"), "");
    EXPECT_EQ(pathForResource("Entourage_Archive", "plist"), "");
    EXPECT_EQ(pathForResource("", "xml"), "");
}

TEST_F(ResourceLocatorTest, WithoutOverrideFindsTheShippedTemplates) {
    ScopedResourcesDir env(nullptr);

    const auto dirs = resourceSearchDirectories();
    ASSERT_GE(dirs.size(), 1u);
    for (const char* name : {"Entourage_Archive.xml", "Entourage_Info.plist", "Entourage_PkgInfo"}) {
        const fs::path p(name);
        const std::string found =
            pathForResource(p.stem().string(), p.has_extension() ? p.extension().string().substr(1) : "");
        ASSERT_FALSE(found.empty()) << name;
        EXPECT_EQ(fs::path(found).filename().string(), name);
    }
}

TEST_F(ResourceLocatorTest, EmptyOverrideFallsBackToDefaults) {
    ScopedResourcesDir env("");
    EXPECT_NE(resourceSearchDirectories(), std::vector<std::string>{""});
    EXPECT_FALSE(pathForResource("Entourage_Info", "plist").empty());
}

TEST(ShippedTemplates, PkgInfoIsEightBytesOfTypeAndCreator) {
    const std::string path = pathForResource("Entourage_PkgInfo", "");
    ASSERT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, "RGEAOPIM");
}
