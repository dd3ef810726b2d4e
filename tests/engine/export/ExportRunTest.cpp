// The export front door: a new root for every run, the log in it, the
// provider made for the run and released before the log closes, and a root
// that cannot be made reported instead of thrown.

#include "engine/export/ExportRun.h"

#include "util/Utf8.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <stdexcept>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;

namespace fs = boost::filesystem;

namespace {

// A source with one mail folder of two items, and a maker that records what
// it was asked for and maps into a recording target.
struct RunFixture {
    std::shared_ptr<ScriptedStore> source = ScriptedStore::create(L"A", "/lib/A");
    std::shared_ptr<ScriptedFolder> inbox = source->root()->addChild(L"Inbox", FolderTypeMail);
    std::shared_ptr<RecordingTargetStore> target = RecordingTargetStore::create(L"Mails", "/export/Mails");

    struct Asked {
        int32_t format = -1;
        std::string root;
        bool mergeContacts = false;
        bool mergeCalendar = false;
    } asked;
    std::weak_ptr<IOutputStoreProvider> provider;
    int makerCalls = 0;

    RunFixture() {
        inbox->addItem(L"m1");
        inbox->addItem(L"m2");
    }

    OutputStoreProviderMaker maker() {
        return [this](int32_t format, const std::string& root, bool contacts, bool calendar) {
            ++makerCalls;
            asked = {format, root, contacts, calendar};
            std::shared_ptr<IOutputStoreProvider> made = ScriptedProvider::into(target, root);
            provider = made;
            return made;
        };
    }
};

// Lowers the process's file size limit while it lives: a write past it fails
// with "File too large" as a write to a full disk fails (SIGXFSZ, which would
// end the process, is ignored meanwhile). The former limit and signal action
// come back when it goes.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_former), 0);
        m_formerSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_former;
        lowered.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~ScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_former);
        std::signal(SIGXFSZ, m_formerSignal);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit m_former{};
    void (*m_formerSignal)(int) = SIG_DFL;
};

std::wstring withoutFirst(std::wstring text, const std::wstring& part) {
    const std::size_t at = text.find(part);
    if (at != std::wstring::npos) {
        text.erase(at, part.size());
    }
    return text;
}

}  // namespace

TEST(ExportRun, EachRunMakesANewRootWithItsLogAndReleasesTheProviderFirst) {
    TempDir tmp;
    RunFixture x;
    auto presenter = std::make_shared<RecordingPresenter>();
    const ExportRunSettings settings{tmp.str(), TargetFormatEmlGathered, true, false};

    const ExportRunResult first = runExport(settings, {x.inbox}, presenter, nullptr, x.maker());
    EXPECT_EQ(first.summary, (ExportSummary{ExportCompleted, 2, 0, WriteOk}));
    EXPECT_EQ(first.root, tmp / "Brindlemark");
    EXPECT_TRUE(fs::is_directory(first.root));
    EXPECT_EQ(first.logPath, tmp / "Brindlemark/Detailed Log Report.txt");
    EXPECT_TRUE(first.logOpened);
    EXPECT_EQ(x.asked.format, TargetFormatEmlGathered);
    EXPECT_EQ(x.asked.root, first.root);
    EXPECT_TRUE(x.asked.mergeContacts);
    EXPECT_FALSE(x.asked.mergeCalendar);
    EXPECT_TRUE(x.provider.expired()) << "the provider and its target stores are released";
    EXPECT_NE(std::find(presenter->calls.begin(), presenter->calls.end(), L"setOverallTotal(2)"),
              presenter->calls.end());

    // The brief text is the logger's; the log is complete once the run returns.
    EXPECT_NE(first.briefText.find(L"Total Number Of Items processed: 2"), std::wstring::npos);
    EXPECT_NE(first.briefText.find(L"\r\nOperation completed successfully."), std::wstring::npos);
    const std::string log = readFile(first.logPath);
    EXPECT_NE(log.find("\r\nOutput Saved in: " + first.root + "\r\nOperation completed successfully.\r\n" +
                       std::string(70, '*') + "\r\n"),
              std::string::npos)
        << log;

    // A second run into the same destination never reuses the first root, and
    // the caller's cancel source reaches the driver.
    auto cancel = std::make_shared<RecordingCancel>();
    cancel->cancel();
    const ExportRunResult second = runExport(settings, {x.inbox}, nullptr, cancel, x.maker());
    EXPECT_EQ(second.root, tmp / "Brindlemark (1)");
    EXPECT_EQ(second.logPath, tmp / "Brindlemark (1)/Detailed Log Report.txt");
    EXPECT_EQ(second.summary.status, ExportCancelled);
    EXPECT_EQ(readFile(first.logPath), log) << "the first run's log is left alone";
}

TEST(ExportRun, ARootThatCannotBeMadeFailsWithItsReason) {
    TempDir tmp;
    writeFile(tmp / "file", "not a folder");
    fs::create_directory(tmp.path() / "gone");
    fs::remove(tmp.path() / "gone");
    fs::create_directory(tmp.path() / "locked");
    fs::permissions(tmp.path() / "locked", fs::owner_read | fs::owner_exe);

    const struct {
        const char* label;
        std::string destination;
        const wchar_t* reason;
        bool bindsRootToo;  // permissions do not bind root
    } cases[] = {
        {"destination is a file", tmp / "file", L"Not a directory", true},
        {"destination below a file", tmp / "file/below", L"Not a directory", true},
        {"destination vanished", tmp / "gone", L"No such file or directory", true},
        {"no destination", "", L"No such file or directory", true},
        {"destination read-only", tmp / "locked", L"Permission denied", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.bindsRootToo && geteuid() == 0) {
            continue;
        }
        RunFixture x;
        const ExportRunResult run =
            runExport({c.destination, TargetFormatMbox}, {x.inbox}, nullptr, nullptr, x.maker());
        EXPECT_EQ(run.summary, (ExportSummary{ExportFailed, 0, 0, WriteOk}));
        EXPECT_EQ(run.briefText, L"\r\nThe export folder could not be created in: " + utf8ToWide(c.destination) +
                                     L"\r\nReason: " + c.reason + L"\r\nOperation failed.");
        EXPECT_EQ(run.root, "");
        EXPECT_EQ(run.logPath, "");
        EXPECT_FALSE(run.logOpened);
        EXPECT_EQ(x.makerCalls, 0);
        EXPECT_FALSE(fs::exists(tmp.path() / "gone")) << "a vanished destination is not made again";
    }
    fs::permissions(tmp.path() / "locked", fs::owner_all);
    EXPECT_TRUE(fs::is_empty(tmp.path() / "locked"));
}

TEST(ExportRun, AProviderThatCannotBeMadeEndsTheRunAsAnErrorWouldInTheDriver) {
    const std::wstring failed = L"\r\nUnknown error occurred during conversion.\r\nOperation failed.";
    const struct {
        const char* label;
        OutputStoreProviderMaker maker;
    } cases[] = {
        {"maker throws",
         [](int32_t, const std::string&, bool, bool) -> std::shared_ptr<IOutputStoreProvider> {
             throw std::runtime_error("no provider");
         }},
        {"maker gives none", [](int32_t, const std::string&, bool, bool) { return nullptr; }},
        {"no maker", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        RunFixture x;
        const ExportRunResult run = runExport({tmp.str()}, {x.inbox}, nullptr, nullptr, c.maker);
        EXPECT_EQ(run.summary, (ExportSummary{ExportFailed, 0, 0, WriteOk}));
        EXPECT_EQ(run.briefText, failed);
        EXPECT_EQ(run.root, tmp / "Brindlemark");
        EXPECT_EQ(readFile(run.logPath), wideToUtf8(failed));
        EXPECT_EQ(x.inbox->resetCalls, 0) << "no folder was touched";
    }
}

// A log that the disk takes only in part (a file size limit below the log's
// size stands in for a full disk): the brief text the run hands back says so,
// also when the only write that fails is the last one, made as the log
// closes; the log holds what fitted. The status stays what the export gave,
// as for a log that could not be created: the mail was exported.
TEST(ExportRun, ALogCutShortByTheDiskIsSaidInTheBriefText) {
    const struct {
        const char* what;
        int items;
    } sources[] = {
        {"a log that fits in a write buffer: only the final write fails", 2},
        {"a log of many writes: a write during the export fails", 3000},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.what);
        TempDir tmp;
        RunFixture x;
        for (int i = 3; i <= source.items; ++i) {
            x.inbox->addItem(L"From : sender " + std::to_wstring(i) + L"\r\nSubject : message " + std::to_wstring(i) +
                             std::wstring(80, L'.'));
        }
        fs::create_directory(tmp.path() / "whole");
        const ExportRunResult whole =
            runExport({tmp / "whole", TargetFormatMbox}, {x.inbox}, nullptr, nullptr, x.maker());
        ASSERT_EQ(whole.summary, (ExportSummary{ExportCompleted, source.items, 0, WriteOk}));
        const auto size = static_cast<rlim_t>(fs::file_size(whole.logPath));
        if (source.items > 2) {
            ASSERT_GT(size, 256u * 1024u) << "more than any write buffer holds";
        }
        EXPECT_EQ(whole.briefText.find(L"could not be written"), std::wstring::npos);

        // Destinations named alike, so every log names a root of one length.
        const rlim_t limits[] = {0, size / 2, size - 1, size};
        for (std::size_t i = 0; i < std::size(limits); ++i) {
            const rlim_t limit = limits[i];
            SCOPED_TRACE(limit);
            const fs::path destination = tmp.path() / ("run-" + std::to_string(i));
            fs::create_directory(destination);
            ExportRunResult run;
            {
                const ScopedFileSizeLimit limited(limit);
                run = runExport({destination.string(), TargetFormatMbox}, {x.inbox}, nullptr, nullptr, x.maker());
            }
            EXPECT_EQ(run.summary, whole.summary);
            EXPECT_TRUE(run.logOpened);
            EXPECT_EQ(fs::file_size(run.logPath), limit) << "the log holds what fitted";
            const std::wstring notice =
                L"\r\nThe detailed log report could not be written completely: " + utf8ToWide(run.logPath) + L"\r\n";
            if (limit < size) {
                EXPECT_NE(run.briefText.find(notice), std::wstring::npos);
                EXPECT_EQ(withoutFirst(run.briefText, notice), whole.briefText) << "the notice is added, once";
            } else {
                EXPECT_EQ(run.briefText, whole.briefText);
            }
        }
    }
}
