#include "engine/export/ExportDriver.h"
#include "engine/export/QuorvelLogger.h"
#include "util/TextConversion.h"
#include "util/Utf8.h"

#include "tests/support/EngineDoubles.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <functional>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;

namespace {

// Rulers: 70 equal characters each.
const std::wstring H(70, L'#');
const std::wstring E(70, L'=');
const std::wstring M(70, L'-');
const std::wstring S(70, L'*');
const std::wstring NL = L"\r\n";

std::wstring storeBlock(const std::wstring& path) {
    return H + NL + L"Processing content from : " + path + NL + H + NL;
}

std::vector<std::wstring> callsStartingWith(const RecordingPresenter& p, const std::vector<std::wstring>& prefixes) {
    std::vector<std::wstring> out;
    for (const auto& c : p.calls) {
        for (const auto& prefix : prefixes) {
            if (c.rfind(prefix, 0) == 0) {
                out.push_back(c);
            }
        }
    }
    return out;
}

struct Export {
    std::shared_ptr<ScriptedStore> storeA = ScriptedStore::create(L"A", "/lib/A");
    std::shared_ptr<ScriptedStore> storeB = ScriptedStore::create(L"B", "/lib/B");
    std::shared_ptr<RecordingTargetStore> target = RecordingTargetStore::create(L"Mails", "/export/Mails");
    std::shared_ptr<ScriptedProvider> provider = ScriptedProvider::into(target, "/export");
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    std::shared_ptr<RecordingCancel> cancel = std::make_shared<RecordingCancel>();
    std::shared_ptr<IAssetFolder> keptRoot;  // a root kept when its store goes

    std::shared_ptr<RecordingTargetFolder> targetOf(const std::shared_ptr<IAssetFolder>& source) {
        return std::dynamic_pointer_cast<RecordingTargetFolder>(target->folderForSource(source));
    }
    static std::shared_ptr<ScriptedFolder> folderWith(const std::shared_ptr<ScriptedStore>& store,
                                                      const std::wstring& name, int32_t type,
                                                      std::vector<std::wstring> items) {
        auto f = store->root()->addChild(name, type);
        for (auto& i : items) {
            f->addItem(i);
        }
        return f;
    }
    ExportSummary run(const std::vector<std::shared_ptr<IAssetFolder>>& folders, const std::shared_ptr<ILogger>& log) {
        return exportSelectedFolders(presenter, folders, log, cancel, provider);
    }
};

}  // namespace

TEST(ExportDriver, SmallExportReportsEveryStoreFolderAndTotalByteForByte) {
    brindlemark::testsupport::TempDir tmp;
    Export x;
    auto inbox = Export::folderWith(x.storeA, L"Inbox", FolderTypeMail, {L"m1", L"m2"});
    auto group = Export::folderWith(x.storeA, L"Group", FolderTypeGeneric, {});
    auto people = Export::folderWith(x.storeA, L"People", FolderTypeContacts, {L"c1"});
    auto archive = Export::folderWith(x.storeB, L"Archiv \u00E4", FolderTypeMail, {L"m3 \u20AC"});
    archive->setItemCount(-1);  // an mbox file counts nothing ahead
    x.targetOf(people)->results = {WriteFailed};

    const std::string logPath = tmp / "Detailed Log Report.txt";
    std::wstring brief;
    ExportSummary summary;
    {
        auto logger = std::make_shared<QuorvelLogger>(logPath);
        summary = x.run({inbox, group, people, archive}, logger);
        brief = logger->briefText();
    }
    EXPECT_EQ(summary, (ExportSummary{ExportCompletedWithErrors, 3, 1, WriteOk}));

    const std::wstring detailed =
        storeBlock(L"/lib/A") + NL + E + L"\r\nStarted processing Folder: Inbox[2]" + NL + E + NL +
        L"m1\r\n\r\nm2\r\n\r\n" + NL + M + L"\r\nFinished processing Folder: Inbox" + L"\r\nProcessed Item Count: 2" +
        L"\r\nSaved As: Mails\\Mails\\Inbox" + L"\r\n\r\n" + NL + E + L"\r\nStarted processing Folder: People[1]" + NL +
        E + NL + L"c1\r\nERROR : Error occurred while converting this item.\r\n\r\n" + NL + M +
        L"\r\nFinished processing Folder: People" + L"\r\nProcessed Item Count: 0" +
        L"\r\nSkipped Item Count: 1 (Please contact our Support Team for assistance.)" +
        L"\r\nSaved As: Mails\\Mails\\People" + L"\r\n\r\n" + storeBlock(L"/lib/B") + NL + E +
        L"\r\nStarted processing Folder: Archiv \u00E4" + NL + E + NL + L"m3 \u20AC\r\n\r\n" + NL + M +
        L"\r\nFinished processing Folder: Archiv \u00E4" + L"\r\nProcessed Item Count: 1" +
        L"\r\nSaved As: Mails\\Mails\\Archiv \u00E4" + L"\r\n\r\n" + NL + S + NL +
        L"Total Number Of Items processed: 3" +
        L"\r\nTotal Number Of Items skipped: 1 (Please contact our Support Team for assistance)" +
        L"\r\nOutput Saved in: /export" +
        L"\r\nOperation completed with acceptable errors. Please see detailed log repot." + NL + S + NL;
    const std::wstring expectedBrief =
        storeBlock(L"/lib/A") + L"\r\nStarted processing Folder: Inbox[2]" + L"\r\nProcessed Item Count: 2" +
        L"\r\nSaved As: Mails\\Mails\\Inbox" + L"\r\n\r\n" + L"\r\nStarted processing Folder: People[1]" +
        L"\r\nProcessed Item Count: 0" +
        L"\r\nSkipped Item Count: 1 (Please contact our Support Team for assistance.)" +
        L"\r\nSaved As: Mails\\Mails\\People" + L"\r\n\r\n" + storeBlock(L"/lib/B") +
        L"\r\nStarted processing Folder: Archiv \u00E4" + L"\r\nProcessed Item Count: 1" +
        L"\r\nSaved As: Mails\\Mails\\Archiv \u00E4" + L"\r\n\r\n" + NL + S + NL +
        L"Total Number Of Items processed: 3" +
        L"\r\nTotal Number Of Items skipped: 1 (Please contact our Support Team for assistance)" +
        L"\r\nOperation completed with acceptable errors. Please see detailed log repot." + NL + S + NL;

    EXPECT_EQ(brief, expectedBrief);
    // The file holds the detailed texts as UTF-8, nothing added.
    EXPECT_EQ(readFile(logPath), WStringToMultiBytes(detailed));
    EXPECT_EQ(readFile(logPath).substr(0, 3), "###");

    EXPECT_EQ(callsStartingWith(*x.presenter, {L"setOverallTotal", L"setFilePath", L"setOverallLabel"}),
              (std::vector<std::wstring>{
                  L"setOverallTotal(4)",
                  L"setFilePath(/lib/A)",
                  L"setOverallLabel(Overall: Folders [ 1 / 3 ])",
                  L"setFilePath(/lib/A)",  // the generic folder: path only
                  L"setFilePath(/lib/A)",
                  L"setOverallLabel(Overall: Folders [ 2 / 3 ])",
                  L"setFilePath(/lib/B)",
                  L"setOverallLabel(Overall: Folders [ 3 / 3 ])",
              }));
    EXPECT_EQ(inbox->resetCalls, 1);
}

TEST(ExportDriver, EmptySelectionWritesOnlyTheTotals) {
    Export x;
    EXPECT_EQ(x.run({}, x.logger), (ExportSummary{ExportCompleted, 0, 0, WriteOk}));
    EXPECT_EQ(x.logger->detailed(), NL + S + NL + L"Total Number Of Items processed: 0" +
                                        L"\r\nOutput Saved in: /export" + L"\r\nOperation completed successfully." +
                                        NL + S + NL);
    EXPECT_EQ(x.logger->brief(), NL + S + NL + L"Total Number Of Items processed: 0" +
                                     L"\r\nOperation completed successfully." + NL + S + NL);
    EXPECT_EQ(x.presenter->calls, (std::vector<std::wstring>{L"setOverallTotal(0)"}));
}

TEST(ExportDriver, EndingsCancelUnmappableFolderAndError) {
    const std::wstring aborted = L"\r\nOperation aborted.";
    const std::wstring failed = L"\r\nOperation failed.";
    const std::wstring unknown = L"\r\nUnknown error occurred during conversion.\r\n\r\n";
    const std::wstring unmapped = L"\r\nFailed to map this folder.\r\n\r\n";
    struct Case {
        const char* what;
        std::function<void(Export&, std::vector<std::shared_ptr<ScriptedFolder>>&)> arrange;
        ExportSummary expected;
        std::wstring briefAfterFirstHead;  // brief text from the end of folder 1's head line to the totals
        std::wstring statusLine;
        int foldersTouched;
    } cases[] = {
        {"cancel during folder 1",
         [](Export& x, auto&) { x.cancel->cancelAtPoll(1); },
         {ExportCancelled, 1, 0, WriteOk},
         L"\r\nProcessed Item Count: 1\r\nSaved As: Mails\\Mails\\F1\r\n\r\n",
         aborted,
         1},
        {"folder 1 cannot be mapped",
         [](Export& x, auto&) {
             x.provider = std::make_shared<ScriptedProvider>([](const auto&) { return nullptr; }, "/export");
         },
         {ExportFailed, 0, 0, WriteOk},
         unmapped,
         failed,
         1},
        {"the copy of folder 1 fails on its second item",
         [](Export& x, auto& folders) { x.targetOf(folders[0])->throwAtWrite = 1; },
         {ExportFailed, 1, 1, WriteOk},
         unknown,
         failed,
         1},
        {"mapping folder 1 throws",
         [](Export& x, auto&) {
             x.provider = std::make_shared<ScriptedProvider>(
                 [](const auto&) -> std::shared_ptr<IAssetFolderMutable> { throw std::runtime_error("disk"); },
                 "/export");
         },
         {ExportFailed, 0, 0, WriteOk},
         unknown,
         failed,
         1},
    };
    for (const auto& c : cases) {
        Export x;
        std::vector<std::shared_ptr<ScriptedFolder>> folders;
        for (int i = 1; i <= 3; ++i) {
            folders.push_back(Export::folderWith(x.storeA, L"F" + std::to_wstring(i), FolderTypeMail, {L"a", L"b"}));
        }
        c.arrange(x, folders);
        const ExportSummary summary = x.run({folders.begin(), folders.end()}, x.logger);
        EXPECT_EQ(summary, c.expected) << c.what;

        const std::wstring brief = x.logger->brief();
        const std::wstring head = L"\r\nStarted processing Folder: F1[2]";
        const std::wstring totals = NL + S + NL;
        const auto from = brief.find(head);
        const auto to = brief.find(totals);
        ASSERT_NE(from, std::wstring::npos) << c.what;
        ASSERT_NE(to, std::wstring::npos) << c.what;
        EXPECT_EQ(brief.substr(from + head.size(), to - from - head.size()), c.briefAfterFirstHead) << c.what;
        EXPECT_NE(brief.find(c.statusLine + NL + S + NL), std::wstring::npos) << c.what;
        EXPECT_EQ(brief.find(L"F2"), std::wstring::npos) << c.what;
        EXPECT_EQ(folders[1]->nextAssetCalls + folders[2]->nextAssetCalls, 0) << c.what;
        EXPECT_EQ(folders[1]->resetCalls + folders[2]->resetCalls, 0) << c.what;
        (void)c.foldersTouched;
    }
}

TEST(ExportDriver, StatusIsStickyAcrossFolders) {
    Export x;
    auto f1 = Export::folderWith(x.storeA, L"F1", FolderTypeMail, {L"a"});
    auto f2 = Export::folderWith(x.storeA, L"F2", FolderTypeMail, {L"b"});
    x.targetOf(f1)->results = {WriteFailed};
    EXPECT_EQ(x.run({f1, f2}, x.logger), (ExportSummary{ExportCompletedWithErrors, 1, 1, WriteOk}));
    const std::wstring brief = x.logger->brief();
    EXPECT_EQ(std::count(brief.begin(), brief.end(), L'('), 2);  // the folder and the total skipped lines only
    EXPECT_NE(brief.find(L"Skipped Item Count: 1 (Please contact our Support Team for assistance.)\r\nSaved As: "
                         L"Mails\\Mails\\F1"),
              std::wstring::npos);
}

TEST(ExportDriver, WithoutLoggerTheExportRunsTheSame) {
    Export x;
    auto f1 = Export::folderWith(x.storeA, L"F1", FolderTypeMail, {L"a", L"b"});
    EXPECT_EQ(exportSelectedFolders(nullptr, {f1}, nullptr, nullptr, x.provider),
              (ExportSummary{ExportCompleted, 2, 0, WriteOk}));
    EXPECT_EQ(x.targetOf(f1)->written, (std::vector<std::wstring>{L"a", L"b"}));
    // Not even a provider: the folder cannot be mapped, nothing escapes.
    EXPECT_EQ(exportSelectedFolders(nullptr, {f1}, x.logger, nullptr, nullptr).status, ExportFailed);
}

TEST(ExportDriver, AFullTargetContinuesInAFreshOneUntilTheSourceIsExhausted) {
    struct Case {
        const char* what;
        std::vector<std::deque<int32_t>> targets;  // write results of each fresh target
        int items;
        ExportSummary expected;
        std::size_t targetsUsed;
    } cases[] = {
        {"full in the middle", {{WriteOk, WriteTargetFull}, {}}, 4, {ExportCompleted, 4, 0, WriteOk}, 2},
        {"full at the last item", {{WriteOk, WriteTargetFull}, {}}, 2, {ExportCompleted, 2, 0, WriteOk}, 2},
        {"an earlier skip keeps the error status",
         {{WriteFailed, WriteTargetFull}, {}},
         3,
         {ExportCompletedWithErrors, 2, 1, WriteOk},
         2},
        {"full twice", {{WriteTargetFull}, {WriteTargetFull}, {}}, 3, {ExportCompleted, 3, 0, WriteOk}, 3},
    };
    for (const auto& c : cases) {
        Export x;
        std::vector<std::wstring> items;
        for (int i = 1; i <= c.items; ++i) {
            items.push_back(L"m" + std::to_wstring(i));
        }
        auto f1 = Export::folderWith(x.storeA, L"F1", FolderTypeMail, items);
        std::vector<std::shared_ptr<RecordingTargetFolder>> made;
        auto root = x.target->root();
        x.provider = std::make_shared<ScriptedProvider>([&](const auto&) -> std::shared_ptr<IAssetFolderMutable> {
            std::wstring name = L"Part" + std::to_wstring(made.size() + 1);
            auto t =
                std::dynamic_pointer_cast<RecordingTargetFolder>(root->getOrCreateChildFolder(name, FolderTypeMail));
            if (made.size() < c.targets.size()) {
                t->results = c.targets[made.size()];
            }
            made.push_back(t);
            return t;
        });
        EXPECT_EQ(x.run({f1}, x.logger), c.expected) << c.what;
        EXPECT_EQ(made.size(), c.targetsUsed) << c.what;
        std::vector<std::wstring> all;
        for (const auto& t : made) {
            all.insert(all.end(), t->written.begin(), t->written.end());
        }
        EXPECT_EQ(all, items) << c.what;  // every item once, in order
        EXPECT_NE(x.logger->brief().find(L"\r\nSaved As: Mails\\Mails\\Part" + std::to_wstring(c.targetsUsed)),
                  std::wstring::npos)
            << c.what;
    }
}

TEST(QuorvelLoggerTest, ChannelsAndAnUnopenableFile) {
    brindlemark::testsupport::TempDir tmp;
    const std::string path = tmp / "log.txt";
    writeFile(path, "old content");
    {
        QuorvelLogger logger(path);
        EXPECT_TRUE(logger.isLogFileOpen());
        logger.logMessage(L"both \u00E4", true, true);
        logger.logMessage(L"|brief", true, false);
        logger.logMessage(L"|detailed \U0001F600", false, true);
        logger.logMessage(L"|none", false, false);
        EXPECT_EQ(logger.briefText(), L"both \u00E4|brief");
    }
    EXPECT_EQ(readFile(path), "both \xC3\xA4|detailed \xF0\x9F\x98\x80");

    QuorvelLogger missing(tmp / "no-such-dir/Detailed Log Report.txt");
    EXPECT_FALSE(missing.isLogFileOpen());
    missing.logMessage(L"text", true, true);
    EXPECT_EQ(missing.briefText(), L"The detailed log report could not be created: " +
                                       utf8ToWide(tmp / "no-such-dir/Detailed Log Report.txt") + L"\r\ntext");
}

// The brief text grows with every folder of an export: it reads back exactly
// as sent, whatever its length and whatever the values of its characters.
TEST(QuorvelLoggerTest, TheBriefTextReadsBackAsSentAtAnyLength) {
    brindlemark::testsupport::TempDir tmp;
    const std::wstring odds = std::wstring(L"\u00E4\u20AC\uFFFF\U0001F600\U0010FFFF") + static_cast<wchar_t>(0xD800) +
                              static_cast<wchar_t>(0xDFFF) + static_cast<wchar_t>(0x110000) + static_cast<wchar_t>(-1) +
                              L'\0';
    const struct {
        const char* what;
        std::wstring line;
        int times;
    } cases[] = {
        {"nothing", L"", 1},
        {"one short line", L"Started processing Folder: Mailbox 1\r\n", 1},
        {"characters of every width, and values that are no characters", odds, 3},
        {"lines of every width past many blocks of storage", L"Folder \u00E4 " + odds + L"\r\n", 40000},
        {"one text longer than a block of storage", std::wstring(300000, L'\u20AC') + odds, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QuorvelLogger logger(tmp / "log.txt");
        std::wstring expected;
        for (int i = 0; i < c.times; ++i) {
            const std::wstring line = std::to_wstring(i) + c.line;
            logger.logMessage(line, true, i % 2 == 0);
            expected += line;
        }
        logger.close();
        EXPECT_TRUE(logger.briefText() == expected);
    }
}

// The log is written through a buffer: close() writes the rest, so the file is
// whole while the logger still lives and its brief text is still to be read.
TEST(QuorvelLoggerTest, CloseCompletesTheFileAndLaterDetailedTextsAreDropped) {
    brindlemark::testsupport::TempDir tmp;
    const std::string path = tmp / "Detailed Log Report.txt";
    QuorvelLogger logger(path);
    logger.logMessage(L"first", true, true);
    logger.logMessage(std::wstring(100000, L'x'), false, true);
    logger.logMessage(L"|last", false, true);
    logger.close();
    EXPECT_FALSE(logger.isLogFileOpen());
    EXPECT_EQ(readFile(path), "first" + std::string(100000, 'x') + "|last");
    logger.logMessage(L"|after", true, true);
    logger.close();
    EXPECT_EQ(readFile(path), "first" + std::string(100000, 'x') + "|last");
    EXPECT_EQ(logger.briefText(), L"first|after") << "a log written whole gets no notice";
}

// "Detailed Log Report.txt" on a device that takes no byte (/dev/full, as a
// full disk): whether the write fails when the buffer overflows or only at the
// final flush, the brief text says the log is not complete, once.
TEST(QuorvelLoggerTest, ALogOnAFullDeviceIsSaidInTheBriefTextWhereverTheWriteFails) {
    if (!boost::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    brindlemark::testsupport::TempDir tmp;
    const std::string path = tmp / "Detailed Log Report.txt";
    boost::filesystem::create_symlink("/dev/full", path);
    const std::wstring notice =
        L"\r\nThe detailed log report could not be written completely: " + utf8ToWide(path) + L"\r\n";
    const struct {
        const char* what;
        std::vector<std::wstring> detailed;  // each sent with toBrief and toDetailed
        std::wstring brief;                  // the brief text after close()
    } cases[] = {
        {"nothing written, nothing lost", {}, L"done"},
        {"a short text, failing at the final flush", {L"short"}, L"short" + notice + L"done"},
        {"a text past any buffer, failing as it is written",
         {std::wstring(1 << 20, L'x'), L"|more"},
         std::wstring(1 << 20, L'x') + notice + L"|more" + L"done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QuorvelLogger logger(path);
        ASSERT_TRUE(logger.isLogFileOpen());
        for (const std::wstring& text : c.detailed) {
            logger.logMessage(text, true, true);
        }
        logger.close();
        logger.logMessage(L"done", true, false);
        EXPECT_TRUE(logger.briefText() == c.brief) << wideToUtf8(logger.briefText().substr(0, 200));
    }
}

// What could not be read when the source was loaded is named in both logs,
// for a grouping folder as for a mailbox, the rest is exported, and the
// export ends completed with errors; a worse ending stays.
TEST(ExportDriver, UnreadablePartsOfTheSourceAreNamedAndEndTheExportWithErrors) {
    Export x;
    auto group = Export::folderWith(x.storeA, L"Accounts", FolderTypeGeneric, {});
    group->noteUnreadable({"/lib/A/Work", "Permission denied"});
    auto inbox = Export::folderWith(x.storeA, L"Inbox", FolderTypeMail, {L"m1"});
    inbox->noteUnreadable({"/lib/A/Inbox.mbox/Messages", "Permission denied"});
    inbox->noteUnreadable({"/lib/A/Inbox.mbox/x", "Input/output error"});
    auto sent = Export::folderWith(x.storeA, L"Sent", FolderTypeMail, {L"m2"});

    EXPECT_EQ(x.run({group, inbox, sent}, x.logger), (ExportSummary{ExportCompletedWithErrors, 2, 0, WriteOk}));
    const std::wstring groupLine = L"\r\nError while reading folder: /lib/A/Work (Permission denied)";
    const std::wstring inboxLines = L"\r\nError while reading folder: /lib/A/Inbox.mbox/Messages (Permission denied)"
                                    L"\r\nError while reading folder: /lib/A/Inbox.mbox/x (Input/output error)";
    EXPECT_EQ(x.logger->brief(),
              storeBlock(L"/lib/A") + groupLine + L"\r\n\r\n" + L"\r\nStarted processing Folder: Inbox[1]" +
                  inboxLines + L"\r\nProcessed Item Count: 1" + L"\r\nSaved As: Mails\\Mails\\Inbox" + L"\r\n\r\n" +
                  L"\r\nStarted processing Folder: Sent[1]" + L"\r\nProcessed Item Count: 1" +
                  L"\r\nSaved As: Mails\\Mails\\Sent" + L"\r\n\r\n" + NL + S + NL +
                  L"Total Number Of Items processed: 2" +
                  L"\r\nOperation completed with acceptable errors. Please see detailed log repot." + NL + S + NL);
    EXPECT_NE(x.logger->detailed().find(groupLine), std::wstring::npos);
    EXPECT_NE(x.logger->detailed().find(L"Inbox[1]" + NL + E + NL + inboxLines), std::wstring::npos);

    // A cancel during a later folder still ends the export as cancelled.
    Export y;
    auto first = Export::folderWith(y.storeA, L"Inbox", FolderTypeMail, {L"m1"});
    first->noteUnreadable({"/lib/A/Inbox.mbox/Messages", "Permission denied"});
    auto second = Export::folderWith(y.storeA, L"Sent", FolderTypeMail, {L"m2", L"m3"});
    y.cancel->cancelAtPoll(2);
    EXPECT_EQ(y.run({first, second}, y.logger).status, ExportCancelled);
}

// What the load noted on a store's root (an entry of the chosen directory,
// the chosen directory itself) is named once an export, in both logs, for
// every store a selected folder belongs to, whatever part of its tree is
// selected: after the store's head, before its first selected folder, or in
// the root's own turn when it is selected itself. The export ends completed
// with errors and the rest is exported.
TEST(ExportDriver, WhatTheLoadNotedOnAStoresRootIsNamedOnceWhateverIsSelected) {
    const std::wstring rootA = L"\r\nError while reading folder: /lib/A/L.mbox (Permission denied)";
    const std::wstring rootB = L"\r\nError while reading folder: /lib/B (Input/output error)";
    const auto mail = [](const std::wstring& name, int count, const std::wstring& below = L"") {
        const std::wstring n = std::to_wstring(count);
        return L"\r\nStarted processing Folder: " + name + L"[" + n + L"]" + L"\r\nProcessed Item Count: " + n +
               L"\r\nSaved As: Mails\\Mails\\" + below + name + L"\r\n\r\n";
    };
    const auto totals = [](int count, const std::wstring& status) {
        return NL + S + NL + L"Total Number Of Items processed: " + std::to_wstring(count) + status + NL + S + NL;
    };
    const std::wstring withErrors = L"\r\nOperation completed with acceptable errors. Please see detailed log repot.";
    const std::wstring completed = L"\r\nOperation completed successfully.";

    struct Case {
        const char* name;
        // Builds the sources in x and gives the selection; the noted roots
        // are noted before.
        std::function<std::vector<std::shared_ptr<IAssetFolder>>(Export& x)> select;
        bool noteB;
        ExportSummary summary;
        std::wstring brief;
        std::wstring detailedHead;  // how the detailed log begins
    };
    const std::vector<Case> cases = {
        {"the root's children selected, as the front end ticks them",
         [](Export& x) -> std::vector<std::shared_ptr<IAssetFolder>> {
             return {Export::folderWith(x.storeA, L"Inbox", FolderTypeMail, {L"m1", L"m2"}),
                     Export::folderWith(x.storeA, L"Sent", FolderTypeMail, {L"m3"})};
         },
         false, ExportSummary{ExportCompletedWithErrors, 3, 0, WriteOk},
         storeBlock(L"/lib/A") + rootA + L"\r\n\r\n" + mail(L"Inbox", 2) + mail(L"Sent", 1) + totals(3, withErrors),
         storeBlock(L"/lib/A") + rootA + L"\r\n\r\n" + NL + E + L"\r\nStarted processing Folder: Inbox[2]"},
        {"the root selected itself, after a child: named once, in its own turn",
         [](Export& x) -> std::vector<std::shared_ptr<IAssetFolder>> {
             return {Export::folderWith(x.storeA, L"Inbox", FolderTypeMail, {L"m1", L"m2"}), x.storeA->root()};
         },
         false, ExportSummary{ExportCompletedWithErrors, 2, 0, WriteOk},
         storeBlock(L"/lib/A") + mail(L"Inbox", 2) + rootA + L"\r\n\r\n" + totals(2, withErrors),
         storeBlock(L"/lib/A") + NL + E + L"\r\nStarted processing Folder: Inbox[2]"},
        {"a folder deep below the root alone",
         [](Export& x) -> std::vector<std::shared_ptr<IAssetFolder>> {
             auto group = Export::folderWith(x.storeA, L"Group", FolderTypeGeneric, {});
             auto deep = group->addChild(L"Deep", FolderTypeMail);
             deep->addItem(L"m1");
             return {deep};
         },
         false, ExportSummary{ExportCompletedWithErrors, 1, 0, WriteOk},
         storeBlock(L"/lib/A") + rootA + L"\r\n\r\n" + mail(L"Deep", 1, L"Group\\") + totals(1, withErrors),
         storeBlock(L"/lib/A") + rootA + L"\r\n\r\n" + NL + E},
        {"only a container with nothing noted of its own",
         [](Export& x) -> std::vector<std::shared_ptr<IAssetFolder>> {
             return {Export::folderWith(x.storeA, L"Group", FolderTypeGeneric, {})};
         },
         false, ExportSummary{ExportCompletedWithErrors, 0, 0, WriteOk},
         storeBlock(L"/lib/A") + rootA + L"\r\n\r\n" + totals(0, withErrors),
         storeBlock(L"/lib/A") + rootA + L"\r\n\r\n" + NL + S},
        {"two stores, A's folders before and after B's: each root named once",
         [](Export& x) -> std::vector<std::shared_ptr<IAssetFolder>> {
             return {Export::folderWith(x.storeA, L"Inbox", FolderTypeMail, {L"m1"}),
                     Export::folderWith(x.storeB, L"Archive", FolderTypeMail, {L"m2"}),
                     Export::folderWith(x.storeA, L"Sent", FolderTypeMail, {L"m3"})};
         },
         true, ExportSummary{ExportCompletedWithErrors, 3, 0, WriteOk},
         storeBlock(L"/lib/A") + rootA + L"\r\n\r\n" + mail(L"Inbox", 1) + storeBlock(L"/lib/B") + rootB +
             L"\r\n\r\n" + mail(L"Archive", 1) + storeBlock(L"/lib/A") + mail(L"Sent", 1) + totals(3, withErrors),
         storeBlock(L"/lib/A") + rootA + L"\r\n\r\n" + NL + E},
        {"the store gone: the top of the folder's parent chain",
         [](Export& x) -> std::vector<std::shared_ptr<IAssetFolder>> {
             auto group = Export::folderWith(x.storeA, L"Group", FolderTypeGeneric, {});
             x.keptRoot = x.storeA->root();
             x.storeA.reset();
             return {group->addChild(L"Inner", FolderTypeGeneric)};
         },
         false, ExportSummary{ExportCompletedWithErrors, 0, 0, WriteOk},
         storeBlock(L"") + rootA + L"\r\n\r\n" + totals(0, withErrors),
         storeBlock(L"") + rootA + L"\r\n\r\n" + NL + S},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Export x;
        x.storeA->root()->noteUnreadable({"/lib/A/L.mbox", "Permission denied"});
        if (c.noteB) x.storeB->root()->noteUnreadable({"/lib/B", "Input/output error"});
        const std::vector<std::shared_ptr<IAssetFolder>> selection = c.select(x);
        EXPECT_EQ(x.run(selection, x.logger), c.summary);
        EXPECT_EQ(x.logger->brief(), c.brief);
        EXPECT_EQ(x.logger->detailed().substr(0, c.detailedHead.size()), c.detailedHead);
        // Both logs name each noted root once.
        for (const std::wstring& line : {rootA, rootB}) {
            const std::size_t inDetailed = x.logger->detailed().find(line);
            const std::size_t inBrief = x.logger->brief().find(line);
            EXPECT_EQ(inDetailed == std::wstring::npos, inBrief == std::wstring::npos);
            if (inDetailed != std::wstring::npos) {
                EXPECT_EQ(x.logger->detailed().find(line, inDetailed + 1), std::wstring::npos);
            }
        }
    }

    // A root with nothing noted adds nothing: the export of its children
    // ends completed.
    Export clean;
    EXPECT_EQ(clean.run({Export::folderWith(clean.storeA, L"Inbox", FolderTypeMail, {L"m1"})}, clean.logger),
              (ExportSummary{ExportCompleted, 1, 0, WriteOk}));
    EXPECT_EQ(clean.logger->brief(), storeBlock(L"/lib/A") + mail(L"Inbox", 1) + totals(1, completed));
}
