#include "engine/entourage/EntouragePackage.h"
#include "engine/entourage/MSEAssetStore.h"

#include "platform/filetype/HfsCodes.h"
#include "platform/resources/ResourceLocator.h"
#include "tests/engine/targets/TargetTestDoubles.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace fs = boost::filesystem;
using namespace targets_test;

namespace {

// Points the resource locator at one directory for the life of the object.
class ScopedResourcesDir {
public:
    explicit ScopedResourcesDir(const std::string& dir) {
        if (const char* old = std::getenv(brindlemark::platform::kResourcesDirVariable)) m_saved = old;
        ::setenv(brindlemark::platform::kResourcesDirVariable, dir.c_str(), 1);
    }
    ~ScopedResourcesDir() {
        if (m_saved)
            ::setenv(brindlemark::platform::kResourcesDirVariable, m_saved->c_str(), 1);
        else
            ::unsetenv(brindlemark::platform::kResourcesDirVariable);
    }

private:
    std::optional<std::string> m_saved;
};

bool xattrsSupported(const fs::path& dir) {
    const fs::path probe = dir / ".xattr-probe";
    writeFile(probe, "x");
    const bool ok = ::setxattr(probe.c_str(), "user.brindlemark.probe", "1", 1, 0) == 0;
    fs::remove(probe);
    return ok;
}

std::string finderInfoCodes(const fs::path& file) {
    char info[32] = {};
    if (::getxattr(file.c_str(), brindlemark::platform::kFinderInfoAttribute, info, sizeof info) != 32) return {};
    return std::string(info, 8);
}

std::string shippedTemplate(const char* name, const char* type) {
    const std::string path = brindlemark::platform::pathForResource(name, type);
    EXPECT_FALSE(path.empty()) << name;
    return readFile(path);
}

}  // namespace

TEST(EncodeIndexSuffix, DigitsBecomeLettersAtTheEndOfTheTemplate) {
    const struct {
        int64_t index;
        const wchar_t* expected;
    } cases[] = {
        {0, L"OUTLOOKEXPORTEDADR0000000A"},
        {1, L"OUTLOOKEXPORTEDADR0000000B"},
        {9, L"OUTLOOKEXPORTEDADR0000000J"},
        {10, L"OUTLOOKEXPORTEDADR000000BA"},
        {12, L"OUTLOOKEXPORTEDADR000000BC"},
        {1234567, L"OUTLOOKEXPORTEDADR0BCDEFGH"},
        // Beyond seven digits every index still gets a name of its own.
        {10000000, L"OUTLOOKEXPORTEDADRBAAAAAAA"},
        {12345678, L"OUTLOOKEXPORTEDADRBCDEFGHI"},
        {123456789, L"OUTLOOKEXPORTEDADBCDEFGHIJ"},
        {-5, L"OUTLOOKEXPORTEDADR0000000A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encodeIndexSuffix(kEntourageContactTemplate, c.index), c.expected) << c.index;
    EXPECT_EQ(encodeIndexSuffix(kEntourageCalendarTemplate, 12), L"OUTLOOKEXPORTEDCAL000000BC");
    EXPECT_EQ(encodeIndexSuffix(L"AB", 123), L"BCD");
}

using PackageFilesTest = TempDirTest;

TEST_F(PackageFilesTest, CopiesTheThreeTemplatesByteForByte) {
    const fs::path package = tmp.path() / "Outlook Mac Export.rge";
    fs::create_directories(package);
    createEntourageArchivePackage(package.string());

    EXPECT_EQ(readFile(package / "Archive.xml"), shippedTemplate("Entourage_Archive", "xml"));
    EXPECT_EQ(readFile(package / "Contents" / "Info.plist"), shippedTemplate("Entourage_Info", "plist"));
    EXPECT_EQ(readFile(package / "Contents" / "PkgInfo"), shippedTemplate("Entourage_PkgInfo", ""));
    if (xattrsSupported(tmp.path())) {
        EXPECT_EQ(finderInfoCodes(package / "Archive.xml"), "TEXTOPIM");
    }
}

TEST_F(PackageFilesTest, TemplatesAreWellFormedAndAgreeWithEachOther) {
    const fs::path package = tmp.path() / "p.rge";
    fs::create_directories(package);
    createEntourageArchivePackage(package.string());

    pugi::xml_document archive;
    ASSERT_TRUE(archive.load_file((package / "Archive.xml").c_str())) << "Archive.xml is not well-formed XML";
    const pugi::xml_node root = archive.child("archive");
    ASSERT_TRUE(root);
    std::vector<std::string> dirs;
    for (const pugi::xml_node content : root.children("content"))
        dirs.push_back(content.attribute("directory").value());
    EXPECT_EQ(dirs, (std::vector<std::string>{"Mail", "Contacts", "Calendar"}));

    pugi::xml_document plist;
    ASSERT_TRUE(plist.load_file((package / "Contents" / "Info.plist").c_str())) << "Info.plist is not well-formed";
    const pugi::xml_node dict = plist.child("plist").child("dict");
    ASSERT_TRUE(dict);
    std::map<std::string, std::string> values;
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key"))
        values[key.child_value()] = key.next_sibling().child_value();
    EXPECT_EQ(values["CFBundleSignature"], "OPIM");
    ASSERT_EQ(values["CFBundlePackageType"].size(), 4u);

    const std::string pkgInfo = readFile(package / "Contents" / "PkgInfo");
    EXPECT_EQ(pkgInfo, values["CFBundlePackageType"] + values["CFBundleSignature"]);
}

TEST_F(PackageFilesTest, ExistingFilesStayAsTheyAre) {
    const fs::path package = tmp.path() / "p.rge";
    writeFile(package / "Archive.xml", "MINE");
    writeFile(package / "Contents" / "PkgInfo", "OLDPKGIN");

    createEntourageArchivePackage(package.string());
    EXPECT_EQ(readFile(package / "Archive.xml"), "MINE");
    EXPECT_EQ(readFile(package / "Contents" / "PkgInfo"), "OLDPKGIN");
    EXPECT_TRUE(fs::exists(package / "Contents" / "Info.plist"));
    if (xattrsSupported(tmp.path())) {
        EXPECT_EQ(finderInfoCodes(package / "Archive.xml"), "TEXTOPIM") << "the codes are set again";
    }
}

TEST_F(PackageFilesTest, MissingTemplateIsAClearError) {
    const fs::path resources = tmp.path() / "resources";
    fs::create_directories(resources);
    fs::copy_file(brindlemark::platform::pathForResource("Entourage_Archive", "xml"),
                  resources / "Entourage_Archive.xml");
    fs::copy_file(brindlemark::platform::pathForResource("Entourage_Info", "plist"),
                  resources / "Entourage_Info.plist");
    ScopedResourcesDir only(resources.string());

    const fs::path package = tmp.path() / "p.rge";
    fs::create_directories(package);
    try {
        createEntourageArchivePackage(package.string());
        FAIL() << "a package without PkgInfo was made silently";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Entourage_PkgInfo"), std::string::npos) << e.what();
    }
}

TEST_F(PackageFilesTest, FailedCopyIsReported) {
    // The package directory was never made: nothing can be copied into it.
    EXPECT_THROW(createEntourageArchivePackage((tmp.path() / "absent.rge").string()), std::runtime_error);
}

TEST_F(PackageFilesTest, AnExportToAnotherFileSystemWritesTheSamePackage) {
    // An export to an external disk: the templates lie on one file system,
    // the package on another (a tmpfs here).
    const fs::path shm("/dev/shm");
    boost::system::error_code ec;
    if (!fs::is_directory(shm, ec)) GTEST_SKIP() << "no tmpfs at /dev/shm to write the package to";
    struct stat resources {};
    struct stat target {};
    const std::string archive = brindlemark::platform::pathForResource("Entourage_Archive", "xml");
    ASSERT_FALSE(archive.empty());
    if (::stat(archive.c_str(), &resources) != 0 || ::stat(shm.c_str(), &target) != 0 ||
        resources.st_dev == target.st_dev)
        GTEST_SKIP() << "/dev/shm lies on the file system of the package templates";

    const fs::path other = fs::unique_path(shm / "brindlemark-package-%%%%-%%%%");
    fs::create_directories(other);
    std::map<std::string, std::string> packages[2];
    const fs::path roots[2] = {other / "Outlook Mac Export.rge", tmp.path() / "Outlook Mac Export.rge"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(roots[i].string());
        auto source = ScriptedStore::create();
        auto inbox = source->root()->addChild(L"Inbox", FolderTypeMail);
        inbox->addItem(std::make_shared<ScriptedEmail>(
            L"d1", L"One", "Date: Tue, 05 Mar 2002 14:30:00 +0000\nSubject: one\n\nbody one"));
        inbox->addItem(std::make_shared<ScriptedEmail>(
            L"d2", L"Two", "Date: Tue, 05 Mar 2002 14:31:00 +0000\nSubject: two\n\nbody two"));
        auto store = std::make_shared<MSEAssetStore>(roots[i].string(), L"Outlook Mac Export.rge");
        ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);
        auto folder = store->folderForSource(inbox);
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->exportAssetsFrom(inbox, nullptr, nullptr, nullptr, ExportSummary{}),
                  (ExportSummary{ExportCompleted, 2, 0, WriteOk}));
        for (fs::recursive_directory_iterator it(roots[i]), end; it != end; ++it) {
            if (fs::is_regular_file(it->path()))
                packages[i][fs::relative(it->path(), roots[i]).string()] = readFile(it->path());
        }
    }
    fs::remove_all(other, ec);
    EXPECT_EQ(packages[0].size(), 4u);  // Archive.xml, Info.plist, PkgInfo, Inbox.mbox
    EXPECT_EQ(packages[0], packages[1]);
}
