// Libraries whose .emlx files are hard to read, exported end to end and read
// back with Python's email package: byte-count lines that are too long to be one.
#include "engine/eml/EMLAssetStore.h"
#include "engine/export/ExportDriver.h"
#include "engine/model/AssetCodes.h"
#include "engine/model/IAssetFolder.h"
#include "engine/sources/MailSourceStore.h"
#include "util/Utf8.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MailReadBack.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>


namespace QuorvelMIMEEngineCommon {
namespace {

namespace fs = boost::filesystem;
using namespace brindlemark::testsupport;

struct ExportRun {
    ExportSummary summary;
    std::wstring log;  // the detailed log
};

// Loads the library at root as the front end does and exports every mailbox
// into .eml files below out.
ExportRun exportLibrary(const fs::path& root, const fs::path& out) {
    MailSourceChoice source = makeMailSourceStore(root.string());
    EXPECT_EQ(source.store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    std::vector<std::shared_ptr<IAssetFolder>> stack{source.store->rootFolder()};
    while (!stack.empty()) {
        const auto folder = stack.back();
        stack.pop_back();
        for (const auto& child : folder->children()) {
            if (child->folderType() == FolderTypeMail) folders.push_back(child);
            stack.push_back(child);
        }
    }
    auto target = std::make_shared<EMLAssetStore>(out.string());
    EXPECT_EQ(target->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);
    auto logger = std::make_shared<RecordingLogger>();
    const ExportSummary summary = exportSelectedFolders(std::make_shared<RecordingPresenter>(), folders, logger,
                                                        nullptr, ScriptedProvider::into(target, out.string()));
    return {summary, logger->detailed()};
}

class EmlxExportTest : public TempDirTest {
protected:
    fs::path messages() const { return tmp.path() / "Mail" / "POP-jdoe" / "INBOX.mbox" / "Messages"; }
};

TEST_F(EmlxExportTest, CountLineTooLongIsLoggedAndCounted) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const std::string message = textMessage("Readable", "Body.");
    writeEmlx(messages(), "1", message);
    const fs::path padded =
        writeBytesFile(messages() / "2.emlx", std::string(100, ' ') + std::to_string(message.size()) + "\n" + message);
    const fs::path endless = writeBytesFile(messages() / "3.emlx", std::string(1 << 20, '4'));

    const ExportRun run = exportLibrary(tmp.path() / "Mail", tmp.path() / "out");
    EXPECT_EQ(run.summary.status, ExportCompletedWithErrors);
    EXPECT_EQ(run.summary.processedCount, 1);
    EXPECT_EQ(run.summary.skippedCount, 2);
    for (const fs::path& file : {padded, endless}) {
        const std::wstring entry = L"Skipped : EMLX file has no byte count (its first line is longer than 64 bytes): " +
                                   pathToWide(file) + L"\r\nERROR : Error occurred while converting this item.";
        EXPECT_NE(run.log.find(entry), std::wstring::npos) << wideToUtf8(run.log);
    }
    EXPECT_EQ(sortedSubjects(readBackMessages(tmp.path() / "out")), std::vector<std::string>{"Readable"});
}

}  // namespace
}  // namespace QuorvelMIMEEngineCommon
