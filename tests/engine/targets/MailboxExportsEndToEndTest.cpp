// Whole exports without a user interface: a folder of Apple Mail mailbox
// exports is loaded, every folder is selected, and the engine exports it into
// each target format. The output is read back with Python's email and mailbox
// modules.

#include "engine/export/ExportDriver.h"
#include "engine/export/ExportRun.h"
#include "engine/export/QuorvelLogger.h"
#include "engine/mailboxexport/AppleMailArchiveStore.h"
#include "engine/providers/OutputStoreProviders.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"
#include "tests/engine/targets/EndToEnd.h"
#include "tests/engine/targets/TargetTestDoubles.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/ExportThreads.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

namespace fs = boost::filesystem;
using namespace targets_test;
namespace ts = brindlemark::testsupport;

namespace {

// A folder of mailbox exports: the test-support tree plus a mailbox of
// messages that trouble mbox writers and readers.
class MailboxExportsEndToEndTest : public TempDirTest {
protected:
    void SetUp() override {
        exports = tmp.path() / "Exports";
        ts::buildExportTree(exports.string());
        ts::makeMailboxExport(
            exports.string(), "Tricky.mbox",
            ts::mboxOf({ts::simpleMessage("Body with From line", "First line\nFrom the start\nlast\n"),
                        "From: Bob <bob@example.com>\nDate: Wed, 06 Mar 2002 10:00:00 +0000\n"
                        "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\nMIME-Version: 1.0\n"
                        "Content-Type: text/plain; charset=utf-8\n\nHallo\n"}));
        expected = {"2019 1", "Body with From line", "Grüße", "Inbox 1", "Inbox 2", "Projects 1", "Sent 1", "Work 1"};

        store = std::make_shared<AppleMailArchiveStore>(exports.string(), L"Apple Mail Database");
        ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
        collectFolders(store->rootFolder(), folders);
    }

    fs::path exports;
    std::vector<std::string> expected;
    std::shared_ptr<AppleMailArchiveStore> store;
    std::vector<std::shared_ptr<IAssetFolder>> folders;
};

}  // namespace

TEST_F(MailboxExportsEndToEndTest, EveryFormatHoldsEveryMessageExactlyOnce) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const struct {
        int32_t format;
        const char* kind;      // how the messages are stored
        const char* workFile;  // where the messages of Work/Projects go, below the export root
    } formats[] = {
        {TargetFormatEntourageArchive, "mbox", "Outlook Mac Export.rge/Mail/Work/Projects/Projects.mbox"},
        {TargetFormatEmlGathered, "eml", "Mails/Work/Projects/Projects 1_1.eml"},
        {TargetFormatMbox, "mbox", "Mails/Work/Projects/Projects.mbox"},
        {TargetFormatEmlMirrored, "eml", "Mails/Work/Projects/Projects 1_1.eml"},
        {TargetFormatAppleMailMailbox, "mbox", "Mails/Work/Projects.mbox/mbox"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        const ExportRun run = runExport(f.format, folders, tmp.path() / ("out" + std::to_string(f.format)));
        expectCleanTotals(run, expected.size());
        EXPECT_TRUE(fs::is_regular_file(run.root / f.workFile)) << f.workFile;
        EXPECT_TRUE(fs::is_regular_file(run.root / "Detailed Log Report.txt"));

        const auto messages = readBack(run.root);
        EXPECT_EQ(sortedSubjects(messages), expected);
        for (const auto& m : messages) {
            EXPECT_EQ(m.kind, f.kind) << m.subject;
            if (m.subject == "Body with From line") {
                // An mbox keeps the line quoted; an .eml file holds it as written.
                EXPECT_EQ(m.plainFromLine, m.kind == "eml");
                EXPECT_EQ(m.quotedFromLine, m.kind == "mbox");
            }
        }
    }
}

TEST_F(MailboxExportsEndToEndTest, EntouragePackageLayoutAfterAnExport) {
    const ExportRun run = runExport(TargetFormatEntourageArchive, folders, tmp.path() / "out");
    const fs::path package = run.root / "Outlook Mac Export.rge";
    for (const char* entry : {"Archive.xml", "Contents/Info.plist", "Contents/PkgInfo"})
        EXPECT_TRUE(fs::is_regular_file(package / entry)) << entry;
    for (const char* entry : {"Contacts", "Calendar"}) {
        EXPECT_TRUE(fs::is_directory(package / entry));
        EXPECT_TRUE(fs::is_empty(package / entry)) << "no source yields " << entry;
    }
    EXPECT_TRUE(fs::is_regular_file(package / "Mail" / "Inbox" / "Inbox.mbox"));
    EXPECT_TRUE(fs::is_regular_file(package / "Mail" / "Archive" / "2019" / "2019.mbox"));
    EXPECT_EQ(fs::file_size(package / "Mail" / "Empty" / "Empty.mbox"), 0u) << "an empty mailbox is an empty file";
    EXPECT_NE(run.detailed.find("Saved As: Outlook Mac Export.rge\\Outlook Mac Export.rge\\Mail\\Work\\Projects"),
              std::string::npos);

    // A second export into the same destination makes a second root.
    const ExportRun again = runExport(TargetFormatEntourageArchive, folders, tmp.path() / "out");
    EXPECT_EQ(again.root.filename().string(), "Brindlemark (1)");
}

TEST_F(MailboxExportsEndToEndTest, CancelLeavesAConsistentPartialExport) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    for (int32_t format : {TargetFormatMbox, TargetFormatEmlMirrored, TargetFormatEntourageArchive}) {
        SCOPED_TRACE(format);
        auto cancel = std::make_shared<ts::RecordingCancel>();
        cancel->cancelAtPoll(3);  // asked after each item: the third item is the last
        const ExportRun run = runExport(format, folders, tmp.path() / "cancel", cancel);

        EXPECT_EQ(run.summary.status, ExportCancelled);
        EXPECT_EQ(run.summary.processedCount, 3);
        EXPECT_NE(run.brief.find(L"\r\nOperation aborted."), std::wstring::npos);
        EXPECT_NE(run.detailed.find("Total Number Of Items processed: 3"), std::string::npos);
        EXPECT_NE(run.detailed.find("\r\nOperation aborted."), std::string::npos);

        // Exactly the written messages are there, each whole.
        const auto messages = readBack(run.root);
        EXPECT_EQ(messages.size(), 3u);
        for (const auto& m : messages)
            EXPECT_NE(std::find(expected.begin(), expected.end(), m.subject), expected.end()) << m.subject;
    }
}

// ---- open files ---------------------------------------------------------------------

namespace {

// The descriptors this process holds now (the entries of /proc/self/fd, the
// one that lists them included).
int openDescriptorCount() {
    int count = 0;
    for (fs::directory_iterator it("/proc/self/fd"), end; it != end; ++it) {
        ++count;
    }
    return count;
}

// Counts the descriptors open at every item of an export.
class DescriptorCountingPresenter : public ts::RecordingPresenter {
public:
    void advance(int64_t units) override {
        ts::RecordingPresenter::advance(units);
        mostOpen = std::max(mostOpen, openDescriptorCount());
    }
    int mostOpen = 0;
};

// Lowers the soft limit of open files while it lives, as a desktop session
// sets it; the former limit comes back when it goes.
class ScopedOpenFileLimit {
public:
    explicit ScopedOpenFileLimit(rlim_t soft) {
        ok = ::getrlimit(RLIMIT_NOFILE, &m_former) == 0;
        rlimit lowered = m_former;
        lowered.rlim_cur = std::min(soft, m_former.rlim_max);
        ok = ok && ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~ScopedOpenFileLimit() {
        if (ok) {
            ::setrlimit(RLIMIT_NOFILE, &m_former);
        }
    }
    ScopedOpenFileLimit(const ScopedOpenFileLimit&) = delete;
    ScopedOpenFileLimit& operator=(const ScopedOpenFileLimit&) = delete;
    bool ok = false;

private:
    rlimit m_former{};
};

class MailboxExportFiles : public TempDirTest {};

ExportRunResult exportAsTheApplicationDoes(int32_t format, const std::vector<std::shared_ptr<IAssetFolder>>& folders,
                                           const fs::path& destination,
                                           const std::shared_ptr<IProgressPresenter>& presenter,
                                           const std::shared_ptr<ICancelable>& cancel = nullptr) {
    fs::create_directories(destination);
    ExportRunSettings settings;
    settings.destination = destination.string();
    settings.targetFormat = format;
    return QuorvelMIMEEngineCommon::runExport(settings, folders, presenter, cancel);
}

}  // namespace

// Thousands of mailbox exports under a desktop's limit of open files: every
// message arrives, and the export holds a few descriptors whatever the
// number of mailboxes (each source file is closed when its folder's copy
// ends).
TEST_F(MailboxExportFiles, ThousandsOfMailboxesExportUnderALowOpenFileLimit) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    constexpr int kMailboxes = 2000;
    const fs::path exports = tmp.path() / "Exports";
    for (int n = 1; n <= kMailboxes; ++n) {
        const std::string name = "Box " + std::to_string(n);
        ts::makeMailboxExport(exports.string(), name + ".mbox", ts::mboxOf({ts::simpleMessage(name, "one\n")}));
    }
    const auto store = std::make_shared<AppleMailArchiveStore>(exports.string(), L"Apple Mail Database");
    ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    collectFolders(store->rootFolder(), folders);
    ASSERT_EQ(folders.size(), static_cast<size_t>(kMailboxes));

    for (int32_t format : {TargetFormatMbox, TargetFormatEmlMirrored}) {
        SCOPED_TRACE(format);
        const auto presenter = std::make_shared<DescriptorCountingPresenter>();
        const int openBefore = openDescriptorCount();
        ExportRunResult result;
        {
            const ScopedOpenFileLimit limit(256);
            ASSERT_TRUE(limit.ok) << "the open-file limit could not be lowered";
            result = exportAsTheApplicationDoes(format, folders, tmp.path() / ("out" + std::to_string(format)),
                                                presenter);
        }
        EXPECT_EQ(result.summary.status, ExportCompleted) << wideToUtf8(result.briefText);
        EXPECT_EQ(result.summary.processedCount, kMailboxes);
        EXPECT_LE(presenter->mostOpen - openBefore, 8) << "descriptors held during the export";
        EXPECT_EQ(openDescriptorCount(), openBefore) << "descriptors left open after the export";
        EXPECT_EQ(readBack(result.root).size(), static_cast<size_t>(kMailboxes));
    }
}

// A cancel in the middle of a mailbox leaves its file closed.
TEST_F(MailboxExportsEndToEndTest, ACancelledCopyClosesItsSourceFile) {
    const auto presenter = std::make_shared<DescriptorCountingPresenter>();
    auto cancel = std::make_shared<ts::RecordingCancel>();
    cancel->cancelAtPoll(1);
    const int openBefore = openDescriptorCount();
    std::vector<std::shared_ptr<IAssetFolder>> inbox;
    for (const auto& folder : folders) {
        if (folder->name() == L"Inbox") inbox.push_back(folder);  // two messages: the cancel comes after the first
    }
    ASSERT_EQ(inbox.size(), 1u);
    const ExportRunResult result = exportAsTheApplicationDoes(TargetFormatMbox, inbox, tmp.path() / "out", presenter,
                                                              cancel);
    EXPECT_EQ(result.summary.status, ExportCancelled);
    EXPECT_EQ(result.summary.processedCount, 1);
    EXPECT_EQ(openDescriptorCount(), openBefore);
}

// A mailbox whose "mbox" exists but cannot be opened or read, or was there
// when the folder was loaded and is gone when it is exported, is an error in
// both logs and the status "completed with errors", never an empty mailbox;
// the export goes on with the next mailbox. A mailbox without an "mbox" file,
// with an empty one, or whose "mbox" is a link to nowhere or into a loop (back
// up to the directory holding it or above), stays an empty mailbox. With one
// thread and with several.
TEST_F(MailboxExportFiles, AnUnreadableMailboxFileIsAnErrorAndTheExportGoesOn) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const struct Case {
        const char* what;
        std::function<void(const fs::path& mailbox)> make;  // shapes Bad.mbox
        const char* reason;                                  // in the error line; empty: no error
        std::function<void(const fs::path& mailbox)> afterLoad = {};  // changes Bad.mbox before the export
    } cases[] = {
        {"a directory named mbox", [](const fs::path& m) { fs::create_directories(m / "mbox"); }, "Is a directory"},
        // A link to nowhere or into a loop holds no mail: an empty mailbox.
        {"a link that leads to itself", [](const fs::path& m) { fs::create_symlink("mbox", m / "mbox"); }, ""},
        {"a link to nowhere", [](const fs::path& m) { fs::create_symlink(m / "gone", m / "mbox"); }, ""},
        {"a link to the directory holding it", [](const fs::path& m) { fs::create_symlink(".", m / "mbox"); }, ""},
        {"a link to a directory above it", [](const fs::path& m) { fs::create_symlink("../..", m / "mbox"); }, ""},
        // Reading this process's memory at offset 0 fails with EIO, for root too.
        {"a file whose reading fails", [](const fs::path& m) { fs::create_symlink("/proc/self/mem", m / "mbox"); },
         "Input/output error"},
        {"no mbox file: an empty mailbox", [](const fs::path&) {}, ""},
        {"an empty mbox file: an empty mailbox", [](const fs::path& m) { ts::writeFile((m / "mbox").string(), ""); },
         ""},
        // What the load found and the export does not find (a file moved, a
        // disk unplugged) is gone: no empty mailbox.
        {"an mbox removed after the load",
         [](const fs::path& m) { ts::writeFile((m / "mbox").string(), ts::mboxOf({ts::simpleMessage("Bad 1", "d\n")})); },
         "No such file or directory", [](const fs::path& m) { fs::remove(m / "mbox"); }},
        {"an empty mbox removed after the load", [](const fs::path& m) { ts::writeFile((m / "mbox").string(), ""); },
         "No such file or directory", [](const fs::path& m) { fs::remove(m / "mbox"); }},
        {"its export directory replaced by a file after the load",
         [](const fs::path& m) { ts::writeFile((m / "mbox").string(), ts::mboxOf({ts::simpleMessage("Bad 1", "d\n")})); },
         "Not a directory",
         [](const fs::path& m) {
             fs::remove_all(m);
             ts::writeFile(m.string(), "");
         }},
    };
    for (const Case& c : cases) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
            const ts::ScopedExportThreads scopedThreads(threads);
            const fs::path exports = tmp.path() / (std::string(c.what) + std::to_string(threads)) / "Exports";
            ts::makeMailboxExport(exports.string(), "Good.mbox",
                                  ts::mboxOf({ts::simpleMessage("Good 1", "a\n"), ts::simpleMessage("Good 2", "b\n")}));
            ts::makeMailboxExport(exports.string(), "Later.mbox", ts::mboxOf({ts::simpleMessage("Later 1", "c\n")}));
            fs::create_directories(exports / "Bad.mbox");
            c.make(exports / "Bad.mbox");
            const auto store = std::make_shared<AppleMailArchiveStore>(exports.string(), L"Apple Mail Database");
            ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
            std::vector<std::shared_ptr<IAssetFolder>> folders;
            collectFolders(store->rootFolder(), folders);
            ASSERT_EQ(folders.size(), 3u);
            if (c.afterLoad) c.afterLoad(exports / "Bad.mbox");

            const ExportRun run = runExport(TargetFormatMbox, folders, exports.parent_path() / "out");
            EXPECT_EQ(run.summary.processedCount, 3);
            EXPECT_EQ(sortedSubjects(readBack(run.root)), (std::vector<std::string>{"Good 1", "Good 2", "Later 1"}));
            const std::string errorLine =
                "\r\nError while reading file: " + (exports / "Bad.mbox" / "mbox").string() + " (" + c.reason + ")";
            if (*c.reason == '\0') {
                expectCleanTotals(run, 3);
                EXPECT_EQ(run.brief.find(L"Error while reading file"), std::wstring::npos);
                continue;
            }
            EXPECT_EQ(run.summary.status, ExportCompletedWithErrors);
            // The error stands in the failed mailbox's block, in both logs.
            const std::wstring head = L"\r\nStarted processing Folder: Bad";
            const std::size_t at = run.brief.find(head + utf8ToWide(errorLine) + L"\r\nProcessed Item Count: 0");
            EXPECT_NE(at, std::wstring::npos) << wideToUtf8(run.brief);
            EXPECT_NE(run.detailed.find(errorLine), std::string::npos) << run.detailed;
            EXPECT_NE(run.brief.find(L"\r\nOperation completed with acceptable errors."), std::wstring::npos);
        }
    }
}

// The whole folder of exports gone between the load and the export (a disk
// unplugged): each mailbox whose "mbox" the load found is named with its
// file and the system's reason, once in each log; the folders without an
// "mbox" of their own (the chosen folder, a grouping directory, an empty
// export directory) say nothing; the export ends completed with errors,
// never successfully.
TEST_F(MailboxExportFiles, AFolderOfExportsGoneBeforeTheExportNamesEveryMailbox) {
    const fs::path exports = tmp.path() / "Exports";
    ts::buildExportTree(exports.string());
    const auto store = std::make_shared<AppleMailArchiveStore>(exports.string(), L"Apple Mail Database");
    ASSERT_EQ(store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
    std::vector<std::shared_ptr<IAssetFolder>> folders{store->rootFolder()};  // ticked as the tree ticks them
    collectFolders(store->rootFolder(), folders);
    fs::remove_all(exports);

    const ExportRun run = runExport(TargetFormatMbox, folders, tmp.path() / "out");
    EXPECT_EQ(run.summary.status, ExportCompletedWithErrors);
    EXPECT_EQ(run.summary.processedCount, 0);
    const std::vector<std::string> named = {"Inbox.mbox/mbox", "Sent.MBOX/mbox", "Work.mbox/mbox",
                                            "Work/Projects.mbox/mbox", "Archive/2019.mbox/mbox"};
    const auto occurrences = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++n;
        return n;
    };
    const std::string brief = wideToUtf8(run.brief);
    for (const std::string& mailbox : named) {
        const std::string line =
            "\r\nError while reading file: " + (exports / mailbox).string() + " (No such file or directory)";
        EXPECT_EQ(occurrences(brief, line), 1u) << line << "\n" << brief;
        EXPECT_EQ(occurrences(run.detailed, line), 1u) << line;
    }
    EXPECT_EQ(occurrences(brief, "Error while reading"), named.size()) << brief;
    EXPECT_EQ(occurrences(run.detailed, "Error while reading"), named.size());
    EXPECT_EQ(occurrences(brief, "\r\nOperation completed with acceptable errors."), 1u);
    EXPECT_EQ(brief.find("Operation completed successfully"), std::string::npos);
}
