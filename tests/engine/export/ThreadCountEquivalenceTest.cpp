// An export with several threads is the export with one thread: every source
// the end-to-end tests load (Apple Mail libraries of both layouts, mailbox
// exports, .eml trees, mbox files), a generated library big enough that the
// items made ahead fill their window, exported into every target format with
// 1, 3 and 8 threads, must give the same files byte for byte, the same
// detailed log line for line, the same brief text, counts and status, and the
// same progress calls in the same order. So must a cancelled export and one
// whose source fails at an item; and no thread outlives an export.

#include "engine/applemail/AppleMailDBStoreV1.h"
#include "engine/applemail/AppleMailDBStoreV2.h"
#include "engine/eml/EMLAssetStore.h"
#include "engine/eml/EMLEmailAsset.h"
#include "engine/export/ExportRun.h"
#include "engine/mailboxexport/AppleMailArchiveStore.h"
#include "engine/mbox/MBOXAssetStore.h"
#include "engine/model/AssetJobs.h"
#include "engine/model/IAssetQueryResult.h"
#include "util/Utf8.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/ExportThreads.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <ctime>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;
namespace fs = boost::filesystem;

namespace {

const int kSeveralThreads[] = {3, 8};

// ---- what an export leaves -------------------------------------------------------

// Everything an export gives its user, with the export root (which differs
// from run to run) written as "<root>".
struct Outcome {
    ExportSummary summary;
    std::wstring brief;
    std::vector<std::string> logLines;        // "Detailed Log Report.txt", line by line
    std::map<std::string, std::string> tree;  // path below the root -> bytes ("<dir>" for a directory)
    std::vector<std::wstring> progress;       // the presenter's calls, in order
    int threadsDuring = 0;                    // most threads of the process seen at an item
    int threadsAfter = 0;                     // threads of the process after the export (threadCountAfterExport)
};

// Records the calls, and how many threads the process has at each item.
class ThreadCountingPresenter : public RecordingPresenter {
public:
    void advance(int64_t units) override {
        RecordingPresenter::advance(units);
        threadsSeen = std::max(threadsSeen, processThreadCount());
    }
    int threadsSeen = 0;
};

template <typename Text>
Text replaceAll(Text text, const Text& from, const Text& to) {
    if (from.empty()) {
        return text;
    }
    for (std::size_t at = text.find(from); at != Text::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A message without a date gets the time of its export in its mbox
// separator line ("From - Sun Dec 13 01:45:35 2026"): every such line of a
// second from `from` to `to` reads "From - <export time>".
std::string withExportTimes(std::string bytes, std::time_t from, std::time_t to) {
    for (std::time_t t = from; t <= to; ++t) {
        std::tm parts{};
        gmtime_r(&t, &parts);
        for (const char* format : {"From - %a %b %d %H:%M:%S %Y", "From - %a %b %e %H:%M:%S %Y"}) {
            char stamp[64];
            const std::size_t length = std::strftime(stamp, sizeof stamp, format, &parts);
            bytes = replaceAll(bytes, std::string(stamp, length), std::string("From - <export time>"));
        }
    }
    return bytes;
}

std::map<std::string, std::string> treeBelow(const fs::path& root, std::time_t from, std::time_t to) {
    std::map<std::string, std::string> tree;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        if (relative == "Detailed Log Report.txt") {
            continue;  // compared line by line, root replaced
        }
        tree[relative] = fs::is_directory(it->path()) ? "<dir>" : withExportTimes(readBytesFile(it->path()), from, to);
    }
    return tree;
}

using FolderList = std::vector<std::shared_ptr<IAssetFolder>>;

Outcome exportWith(int threads, int32_t format, const FolderList& folders, const fs::path& destination,
                   const std::shared_ptr<ICancelable>& cancel = nullptr) {
    fs::create_directories(destination);
    const ScopedExportThreads scoped(threads);
    ExportRunSettings settings;
    settings.destination = destination.string();
    settings.targetFormat = format;
    const auto presenter = std::make_shared<ThreadCountingPresenter>();
    const int threadsBefore = threadCountBeforeExport();
    const std::time_t started = std::time(nullptr);
    const ExportRunResult result = runExport(settings, folders, presenter, cancel);
    const std::time_t ended = std::time(nullptr);

    Outcome outcome;
    outcome.threadsAfter = threadCountAfterExport(threadsBefore);
    outcome.threadsDuring = presenter->threadsSeen;
    EXPECT_TRUE(result.logOpened) << wideToUtf8(result.briefText);
    const std::string root = result.root;
    const std::wstring wideRoot = utf8ToWide(root);
    outcome.summary = result.summary;
    outcome.brief = replaceAll(result.briefText, wideRoot, std::wstring(L"<root>"));
    outcome.logLines = linesOf(replaceAll(readBytesFile(result.logPath), root, std::string("<root>")));
    outcome.tree = treeBelow(root, started, ended);
    for (const std::wstring& call : presenter->calls) {
        outcome.progress.push_back(replaceAll(call, wideRoot, std::wstring(L"<root>")));
    }
    return outcome;
}

// Reports the first place where two sequences part, not the whole of both.
template <typename Sequence>
void expectSameSequence(const Sequence& one, const Sequence& several, const char* what) {
    const std::size_t common = std::min(one.size(), several.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!(one[i] == several[i])) {
            ADD_FAILURE() << what << " part at entry " << i << ": one thread gives\n"
                          << ::testing::PrintToString(one[i]) << "\nseveral give\n"
                          << ::testing::PrintToString(several[i]);
            return;
        }
    }
    EXPECT_EQ(one.size(), several.size()) << what << ": one sequence is a start of the other";
}

void expectSameOutcome(const Outcome& one, const Outcome& several) {
    EXPECT_EQ(one.summary.status, several.summary.status);
    EXPECT_EQ(one.summary.processedCount, several.summary.processedCount);
    EXPECT_EQ(one.summary.skippedCount, several.summary.skippedCount);
    EXPECT_EQ(one.summary.lastWriteResult, several.summary.lastWriteResult);
    EXPECT_EQ(one.brief, several.brief);
    expectSameSequence(one.logLines, several.logLines, "the detailed log");
    expectSameSequence(one.progress, several.progress, "the progress calls");

    std::vector<std::string> oneNames, severalNames;
    for (const auto& [name, bytes] : one.tree) oneNames.push_back(name);
    for (const auto& [name, bytes] : several.tree) severalNames.push_back(name);
    expectSameSequence(oneNames, severalNames, "the file names below the root");
    for (const auto& [name, bytes] : one.tree) {
        const auto found = several.tree.find(name);
        if (found != several.tree.end() && found->second != bytes) {
            const auto part = std::mismatch(bytes.begin(), bytes.end(), found->second.begin(), found->second.end());
            const std::size_t at = static_cast<std::size_t>(part.first - bytes.begin());
            const std::size_t from = at < 60 ? 0 : at - 60;
            ADD_FAILURE() << name << ": the bytes part at offset " << at << " (sizes " << bytes.size() << " and "
                          << found->second.size() << "); one thread gives\n"
                          << ::testing::PrintToString(bytes.substr(from, 120)) << "\nseveral give\n"
                          << ::testing::PrintToString(found->second.substr(from, 120));
        }
    }
}

// ---- the sources ------------------------------------------------------------------

// Deterministic attachment bytes of a length that varies with n.
std::string payload(int n) {
    std::string bytes(800 + (n * 7919) % 40000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(n)) & 0xff);
    }
    return bytes;
}

// An account of four mailboxes and some 470 messages of the shapes a library
// holds: plain text, attachments, partial messages completed from their
// ".emlxpart" files (one whose part file is gone), LF-only text with "From "
// lines, broken files (no byte-count line, a count past the end), an empty
// .emlx and one that cannot be read (a link to nowhere).
void addGeneratedAccount(const fs::path& mailRoot) {
    const fs::path account = mailRoot / "IMAP-gen@imap.example.com";
    const struct {
        const char* mailbox;
        int messages;
    } mailboxes[] = {{"INBOX", 170}, {"Archive", 130}, {"Lists", 110}, {"Receipts", 60}};
    for (const auto& box : mailboxes) {
        const fs::path messages = makeV1Mailbox(account / (std::string(box.mailbox) + ".mbox"));
        for (int i = 1; i <= box.messages; ++i) {
            const std::string id = std::to_string(1000 + i);
            const std::string subject = std::string(box.mailbox) + " message " + std::to_string(i);
            switch (i % 13) {
                case 3:
                    writePartialEmlx(messages, id,
                                     mixedMessage(subject, "See the attachment.", "part" + id + ".bin",
                                                  base64Lines(payload(i)), true),
                                     {{"2", base64Lines(payload(i))}});
                    break;
                case 5:
                    writeEmlx(messages, id,
                              mixedMessage(subject, "Attached.", "file" + id + ".bin", base64Lines(payload(i)), false));
                    break;
                case 8:
                    writeEmlx(messages, id, textMessage(subject, "a\nFrom the start\n>From quoted\nb\n"));
                    break;
                case 11:
                    if (i % 2 == 0) {
                        writeBytesFile(messages / (id + ".emlx"), "no count line\r\nSubject: " + subject + "\r\n");
                    } else {
                        writeBytesFile(messages / (id + ".emlx"), emlxCountLine(5000) + "Subject: " + subject +
                                                                      "\r\n\r\ncut short\r\n");
                    }
                    break;
                default:
                    writeEmlx(messages, id,
                              textMessage(subject, std::string(static_cast<std::size_t>(i % 7) + 1, 'x') + " body " +
                                                       id + "\r\nFrom here on\r\n"));
                    break;
            }
        }
        if (std::string(box.mailbox) == "INBOX") {
            writeBytesFile(messages / "9001.emlx", "");
            fs::create_symlink(messages / "no-such-file", messages / "9002.emlx");
            writePartialEmlx(messages, "9003",
                             mixedMessage("Part file gone", "See below.", "gone.bin", base64Lines(payload(3)), true));
        }
    }
}

std::string numberedMessage(const std::string& prefix, int n) {
    return simpleMessage(prefix + " " + std::to_string(n),
                         "line " + std::to_string(n) + "\nFrom inside the body\n" + std::string(n % 50, 'y') + "\n");
}

std::vector<std::string> numberedMessages(const std::string& prefix, int count) {
    std::vector<std::string> messages;
    for (int n = 1; n <= count; ++n) {
        messages.push_back(numberedMessage(prefix, n));
    }
    return messages;
}

struct Source {
    const char* name;
    // Builds the source's files below the directory and gives the loaded store.
    std::function<std::shared_ptr<IAssetStore>(const fs::path&)> make;
};

const Source kSources[] = {
    {"older-layout library with a generated account",
     [](const fs::path& dir) -> std::shared_ptr<IAssetStore> {
         const fs::path mail = dir / "Library" / "Mail";
         buildOlderLibrary(mail);
         addGeneratedAccount(mail);
         return std::make_shared<AppleMailDBStoreV1>(mail.string(), L"");
     }},
    {"V2-layout library",
     [](const fs::path& dir) -> std::shared_ptr<IAssetStore> {
         buildV2Library(dir / "Lib");
         return std::make_shared<AppleMailDBStoreV2>((dir / "Lib" / "V2").string(), L"");
     }},
    {"mailbox exports",
     [](const fs::path& dir) -> std::shared_ptr<IAssetStore> {
         const fs::path exports = dir / "Exports";
         buildExportTree(exports.string());
         makeMailboxExport(exports.string(), "Big.mbox", mboxOf(numberedMessages("Big", 180)));
         return std::make_shared<AppleMailArchiveStore>(exports.string(), L"Apple Mail Database");
     }},
    {".eml tree",
     [](const fs::path& dir) -> std::shared_ptr<IAssetStore> {
         const fs::path eml = dir / "Eml";
         for (int n = 1; n <= 140; ++n) {
             writeFile((eml / "Inbox" / ("m" + std::to_string(n) + ".eml")).string(), numberedMessage("Eml inbox", n));
         }
         for (int n = 1; n <= 45; ++n) {
             writeFile((eml / "Inbox" / "Sub" / ("s" + std::to_string(n) + ".eml")).string(),
                       withLineEnds(numberedMessage("Eml sub", n), LineEnd::CRLF));
         }
         writeFile((eml / "Inbox" / "empty.eml").string(), "");
         writeFile((eml / "Inbox" / "notes.txt").string(), "not a message");
         return std::make_shared<EMLAssetStore>(eml.string());
     }},
    {"mbox files",
     [](const fs::path& dir) -> std::shared_ptr<IAssetStore> {
         const fs::path mbox = dir / "Mbox";
         writeFile((mbox / "Inbox.mbox").string(), mboxOf(numberedMessages("Mbox inbox", 160)));
         writeFile((mbox / "Sent.mbox").string(), mboxOf(numberedMessages("Mbox sent", 40)));
         writeFile((mbox / "Empty.mbox").string(), "");
         return std::make_shared<MBOXAssetStore>(mbox.string(), L"");
     }},
};

const struct {
    int32_t format;
    const char* name;
} kFormats[] = {
    {TargetFormatAppleMailMailbox, "mailbox layout"}, {TargetFormatEntourageArchive, "Entourage package"},
    {TargetFormatMbox, "mbox files"},                 {TargetFormatEmlMirrored, ".eml mirrored"},
    {TargetFormatEmlGathered, ".eml gathered"},
};

void collectFolders(const std::shared_ptr<IAssetFolder>& folder, FolderList& out) {
    for (const auto& child : folder->children()) {
        out.push_back(child);
        collectFolders(child, out);
    }
}

FolderList everyFolderOf(const std::shared_ptr<IAssetStore>& store) {
    FolderList folders;
    EXPECT_EQ(store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
    collectFolders(store->rootFolder(), folders);
    return folders;
}

}  // namespace

TEST(ThreadCountEquivalence, EverySourceIntoEveryFormatGivesTheSameExportWithOneThreadAndWithSeveral) {
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.name);
        TempDir tmp;
        const std::shared_ptr<IAssetStore> store = source.make(tmp.path() / "source");
        const FolderList folders = everyFolderOf(store);
        ASSERT_FALSE(folders.empty());
        for (const auto& format : kFormats) {
            SCOPED_TRACE(format.name);
            const fs::path out = tmp.path() / ("out" + std::to_string(format.format));
            const int threadsBefore = threadCountBeforeExport();
            const Outcome one = exportWith(1, format.format, folders, out / "1");
            EXPECT_GT(one.summary.processedCount, 0);
            EXPECT_EQ(one.threadsDuring, threadsBefore) << "one thread starts no worker";
            for (int threads : kSeveralThreads) {
                SCOPED_TRACE(threads);
                const Outcome several = exportWith(threads, format.format, folders, out / std::to_string(threads));
                expectSameOutcome(one, several);
                EXPECT_EQ(several.threadsDuring, threadsBefore + threads - 1) << "the workers did not run";
                EXPECT_EQ(several.threadsAfter, threadsBefore) << "a thread outlived the export";
            }
        }
    }
}

// A cancel answered at the first poll, in the middle of a folder, at the last
// item and after it: several threads stop where one thread stops, with the
// same files, log, counts and progress, and leave no thread behind.
TEST(ThreadCountEquivalence, ACancelledExportStopsWhereOneThreadStops) {
    TempDir tmp;
    const fs::path mail = tmp.path() / "Library" / "Mail";
    addGeneratedAccount(mail);
    const auto store = std::make_shared<AppleMailDBStoreV1>(mail.string(), L"");
    const FolderList folders = everyFolderOf(store);

    for (int32_t format : {TargetFormatMbox, TargetFormatEmlMirrored, TargetFormatEntourageArchive}) {
        SCOPED_TRACE(format);
        const fs::path out = tmp.path() / ("out" + std::to_string(format));
        const auto counting = std::make_shared<RecordingCancel>();
        const Outcome whole = exportWith(1, format, folders, out / "whole", counting);
        ASSERT_EQ(whole.summary.status, ExportCompletedWithErrors);
        const int polls = counting->polls;
        ASSERT_GT(polls, 200);

        const struct {
            const char* what;
            int poll;
        } cases[] = {{"first item", 1}, {"middle of the first folder", 40}, {"middle of the export", polls / 2},
                     {"last item", polls - 1}, {"after the last item", polls}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const int threadsBefore = threadCountBeforeExport();
            const auto cancelOne = std::make_shared<RecordingCancel>();
            cancelOne->cancelAtPoll(c.poll);
            const Outcome one = exportWith(1, format, folders, out / (std::to_string(c.poll) + "-1"), cancelOne);
            EXPECT_EQ(one.summary.status, ExportCancelled);
            for (int threads : kSeveralThreads) {
                SCOPED_TRACE(threads);
                const auto cancelSeveral = std::make_shared<RecordingCancel>();
                cancelSeveral->cancelAtPoll(c.poll);
                const Outcome several = exportWith(
                    threads, format, folders, out / (std::to_string(c.poll) + "-" + std::to_string(threads)),
                    cancelSeveral);
                expectSameOutcome(one, several);
                EXPECT_EQ(cancelSeveral->polls.load(), cancelOne->polls.load());
                EXPECT_EQ(several.threadsAfter, threadsBefore) << "a thread outlived the export";
            }
        }
    }
}

// ---- a source that fails at an item ----------------------------------------------

namespace {

enum class Failure { None, JobThrows, JobThrowsNonStandard, EnumerationThrows, RenderingThrows, DescriptionThrows };

// An e-mail made whole whose description cannot be given: the copy meets the
// error with the item in hand, so it counts the item as skipped.
class NamelessEmail : public ScriptedEmail {
public:
    NamelessEmail() : ScriptedEmail(L"") {}
    std::wstring description() const override { throw std::runtime_error("no description"); }
};

// An e-mail whose rendering breaks off with an exception after part of the
// message (as a failing converter or an exhausted memory would).
class BreakingEmail : public ScriptedEmail {
public:
    BreakingEmail() : ScriptedEmail(L"Breaks while written") {}
    bool writeMboxEntry(std::ostream& out) override { return writeHalf(out); }
    bool writeMime(std::ostream& out) override { return writeHalf(out); }

private:
    static bool writeHalf(std::ostream& out) {
        out << "From: half@example.com\r\nSubject: the rest never comes\r\n";
        throw std::runtime_error("the rendering broke off");
    }
};

// A mail folder that hands out a job per message, as the disk sources do; the
// job of item failAt throws (a std::runtime_error, or an int), or the
// enumeration throws when it comes to item failAt.
class FailingJobFolder : public ScriptedFolder, public IAssetJobSource {
public:
    FailingJobFolder(std::wstring name, const std::shared_ptr<ScriptedStore>& store, int messages, Failure failure,
                     int failAt)
        : ScriptedFolder(std::move(name), FolderTypeMail, store, store->root()),
          m_messages(messages),
          m_failure(failure),
          m_failAt(failAt) {
        setItemCount(messages);
        setProgressTotal(messages);
    }

    std::shared_ptr<IAssetQueryResult> nextAsset() override { return runNextAssetJob(*this); }
    void resetEnumeration() override { m_cursor = 0; }

    AssetJob nextAssetJob() override {
        const int index = m_cursor;
        if (index >= m_messages) {
            return {};
        }
        if (m_failure == Failure::EnumerationThrows && index == m_failAt) {
            throw std::runtime_error("the listing broke off");
        }
        ++m_cursor;
        const std::string text =
            numberedMessage(wideToUtf8(name()), index) + std::string(static_cast<std::size_t>(index) * 97, 'z') + "\n";
        const Failure failure = index == m_failAt ? m_failure : Failure::None;
        return [text, failure]() -> std::shared_ptr<IAssetQueryResult> {
            if (failure == Failure::JobThrows) {
                throw std::runtime_error("the message could not be read");
            }
            if (failure == Failure::JobThrowsNonStandard) {
                throw 42;
            }
            if (failure == Failure::DescriptionThrows) {
                return std::make_shared<AssetQueryResult>(std::make_shared<NamelessEmail>(), 1);
            }
            if (failure == Failure::RenderingThrows) {
                return std::make_shared<AssetQueryResult>(std::make_shared<BreakingEmail>(), 1);
            }
            return std::make_shared<AssetQueryResult>(
                std::make_shared<EMLEmailAsset>(std::vector<char>(text.begin(), text.end())), 1);
        };
    }

private:
    int m_messages;
    Failure m_failure;
    int m_failAt;
    int m_cursor = 0;
};

// A library of two such folders; the first fails at item failAt.
std::pair<std::shared_ptr<ScriptedStore>, FolderList> failingLibrary(int messages, Failure failure, int failAt) {
    const auto store = ScriptedStore::create(L"Library", "/library");
    const auto first = std::make_shared<FailingJobFolder>(L"Inbox", store, messages, failure, failAt);
    const auto second = std::make_shared<FailingJobFolder>(L"Later", store, 10, Failure::None, -1);
    store->root()->addChildFolder(first);
    store->root()->addChildFolder(second);
    return {store, FolderList{first, second}};
}

}  // namespace

TEST(ThreadCountEquivalence, AnItemThatFailsToBeMadeEndsTheExportAtItsPlaceAsWithOneThread) {
    const int kMessages = 60;
    const struct {
        const char* what;
        Failure failure;
        int at;
    } cases[] = {
        {"the first job throws", Failure::JobThrows, 0},
        {"a job in the middle throws", Failure::JobThrows, 23},
        {"the last job throws", Failure::JobThrows, kMessages - 1},
        {"a job throws what is no std::exception", Failure::JobThrowsNonStandard, 23},
        {"the enumeration throws at the first item", Failure::EnumerationThrows, 0},
        {"the enumeration throws in the middle", Failure::EnumerationThrows, 23},
        {"the enumeration throws at the last item", Failure::EnumerationThrows, kMessages - 1},
    };
    TempDir tmp;
    for (int32_t format : {TargetFormatMbox, TargetFormatEmlMirrored, TargetFormatEntourageArchive}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(format));
            const auto makeFolders = [&] { return failingLibrary(kMessages, c.failure, c.at); };
            const fs::path out = tmp.path() / (std::to_string(format) + "-" + std::to_string(&c - cases));
            const auto [storeOne, foldersOne] = makeFolders();
            const Outcome one = exportWith(1, format, foldersOne, out / "1");
            EXPECT_EQ(one.summary.status, ExportFailed);
            EXPECT_EQ(one.summary.processedCount, c.at);
            EXPECT_NE(std::find(one.logLines.begin(), one.logLines.end(), "Unknown error occurred during conversion.\r"),
                      one.logLines.end());
            for (int threads : kSeveralThreads) {
                SCOPED_TRACE(threads);
                const auto [store, folders] = makeFolders();
                const Outcome several = exportWith(threads, format, folders, out / std::to_string(threads));
                expectSameOutcome(one, several);
                if (c.at > 0) {
                    EXPECT_GT(several.threadsDuring, one.threadsDuring) << "the workers did not run";
                }
            }
        }
    }
}

// Item 23 of the first folder fails in hand (the copy has taken it): with one
// thread the export ends there, 23 items processed and that one skipped;
// several threads end it the same. Gives the one-thread outcome.
Outcome expectItemInHandFailsAlikeWithAnyThreadCount(Failure failure, int32_t format, const fs::path& out) {
    const auto [storeOne, foldersOne] = failingLibrary(60, failure, 23);
    Outcome one = exportWith(1, format, foldersOne, out / "1");
    EXPECT_EQ(one.summary.status, ExportFailed);
    EXPECT_EQ(one.summary.processedCount, 23);
    EXPECT_EQ(one.summary.skippedCount, 1);
    for (int threads : kSeveralThreads) {
        SCOPED_TRACE(threads);
        const auto [store, folders] = failingLibrary(60, failure, 23);
        expectSameOutcome(one, exportWith(threads, format, folders, out / std::to_string(threads)));
    }
    return one;
}

// The rendering of item 23 throws after part of the message: with any number
// of threads the export ends there as above, and no part of that message is
// left in the target (the mbox file ends with the entry before it, no .eml
// file is left for it), as when a write fails without an exception.
TEST(ThreadCountEquivalence, AnItemWhoseRenderingBreaksOffLeavesNoPartOfItWithAnyThreadCount) {
    TempDir tmp;
    for (int32_t format : {TargetFormatMbox, TargetFormatEmlMirrored, TargetFormatEntourageArchive}) {
        SCOPED_TRACE(format);
        const Outcome one = expectItemInHandFailsAlikeWithAnyThreadCount(Failure::RenderingThrows, format,
                                                                         tmp.path() / std::to_string(format));
        for (const auto& [name, bytes] : one.tree) {
            EXPECT_EQ(bytes.find("the rest never comes"), std::string::npos) << name;
            EXPECT_NE(bytes, "") << name << ": an empty file for the broken message";
        }
    }
}

// Item 23 is made, but asking it for its description throws: with one thread
// the copy meets that with the item in hand and counts it as skipped; several
// threads must too, whatever the preparation ahead asked the item.
// The pipeline hands on an item whose preparation threw unprepared, so the
// copy meets the error where one thread does, with the item in hand.
TEST(ThreadCountEquivalence, AnItemThatThrowsWhenDescribedIsSkippedWithAnyThreadCount) {
    TempDir tmp;
    for (int32_t format : {TargetFormatMbox, TargetFormatEmlMirrored}) {
        SCOPED_TRACE(format);
        expectItemInHandFailsAlikeWithAnyThreadCount(Failure::DescriptionThrows, format,
                                                     tmp.path() / std::to_string(format));
    }
}
