// Sources with one file of a message, or one directory of its attachments,
// that exists but cannot be read, the permission really refused
// (tests/support/Unprivileged.h: when the suite runs as root, the load and
// the export run as an unprivileged user). The export names it with the
// system's reason in the brief text and the detailed log, ends completed
// with errors, and every other message arrives. A message file that cannot
// be read is a skipped item; a message whose attachment cannot be read
// arrives with the body its .emlx file gives that attachment; an mbox file
// that cannot be read loses its messages. One thread and several give the
// same logs. A message file the load counted and the export cannot find is
// named as well, by its message directory.

#include "engine/sources/MailSourceStore.h"
#include "util/Utf8.h"
#include "tests/engine/targets/EndToEnd.h"
#include "tests/engine/targets/TargetTestDoubles.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/ExportThreads.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TestDefaults.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace fs = boost::filesystem;
using namespace targets_test;
namespace ts = brindlemark::testsupport;

namespace {

enum class Source {
    OlderLibrary,  // buildTwoAccountLibrary, older layout, plus A/INBOX's partial message and A/Saved.mbox/mbox
    V10Library,    // buildTwoAccountLibrary in "V10", plus A/INBOX's partial message whose file is in Attachments
    Exports,       // a folder of mailbox exports, Inbox.mbox/mbox and Sent.mbox/mbox
};

struct UnreadableItemCase {
    const char* label;
    Source source;
    std::string refused;            // below the loaded folder
    bool directory;                 // named as a folder, else as a file
    std::vector<std::string> lost;  // the subjects of the messages behind it
    bool skipped;                   // a message file: its item is skipped
};

const std::string kInboxV10 = "V10/A/INBOX.mbox/" + ts::uuidName(400) + "/Data";
const char kPartialSubject[] = "A partial";
const char kAttachmentName[] = "report.bin";
const std::string kAttachmentBytes = std::string("attachment bytes\n\x00\x01\xff tail\n", 26);

std::vector<UnreadableItemCase> unreadableCases() {
    const std::string inbox = "A/INBOX.mbox/Messages/";
    const std::string attachments = kInboxV10 + "/Attachments/";
    return {
        {".emlx file", Source::OlderLibrary, inbox + "1.emlx", false, {"A inbox one"}, true},
        {".partial.emlx file", Source::OlderLibrary, inbox + "6.partial.emlx", false, {kPartialSubject}, true},
        {".emlxpart file", Source::OlderLibrary, inbox + "6.2.emlxpart", false, {}, false},
        {"attachment directory of a message", Source::V10Library, attachments + "6", true, {}, false},
        {"attachment directory of a part", Source::V10Library, attachments + "6/2", true, {}, false},
        {"attachment file", Source::V10Library, attachments + "6/2/" + kAttachmentName, false, {}, false},
        {"mbox file of a mailbox export", Source::Exports, "Sent.mbox/mbox", false, {"Sent one"}, false},
        {"mbox file of a library mailbox",
         Source::OlderLibrary,
         "A/Saved.mbox/mbox",
         false,
         {"A saved one", "A saved two"},
         false},
    };
}

// Builds the source below dir; returns the subjects of every message in it.
std::vector<std::string> buildSource(Source source, const fs::path& dir) {
    if (source == Source::Exports) {
        ts::writeBytesFile(dir / "Inbox.mbox" / "mbox", ts::mboxOfSubjects({"Inbox one", "Inbox two"}));
        ts::writeBytesFile(dir / "Sent.mbox" / "mbox", ts::mboxOfSubjects({"Sent one"}));
        return {"Inbox one", "Inbox two", "Sent one"};
    }
    const bool v10 = source == Source::V10Library;
    std::vector<std::string> subjects =
        ts::buildTwoAccountLibrary(dir, v10 ? ts::FixtureLayout::V2 : ts::FixtureLayout::Older).subjects;
    const std::string message =
        ts::mixedMessage(kPartialSubject, "See the file.", kAttachmentName, ts::base64Lines(kAttachmentBytes), true);
    if (v10) {
        fs::rename(dir / "V2", dir / "V10");
        const fs::path messages = dir / kInboxV10 / "Messages";
        ts::writePartialEmlx(messages, "6", message);
        ts::writeAttachmentFile(messages, "6", "2", kAttachmentName, kAttachmentBytes);
    } else {
        ts::writePartialEmlx(dir / "A/INBOX.mbox/Messages", "6", message, {{"2", ts::base64Lines(kAttachmentBytes)}});
        ts::writeBytesFile(dir / "A/Saved.mbox/mbox", ts::mboxOfSubjects({"A saved one", "A saved two"}));
        subjects.insert(subjects.end(), {"A saved one", "A saved two"});
    }
    subjects.push_back(kPartialSubject);
    return subjects;
}

std::string withRootNamed(std::string text, const std::string& root) {
    for (std::size_t at = text.find(root); !root.empty() && at != std::string::npos; at = text.find(root, at)) {
        text.replace(at, root.size(), "<root>");
    }
    return text;
}

// The step: each case below dir loaded and exported as the application does
// it (into mbox files), with one thread and with four; what came of it
// written below <case>/out.
void loadAndExport(const fs::path& dir) {
    const std::vector<UnreadableItemCase> cases = unreadableCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path caseDir = dir / std::to_string(i);
        const fs::path out = caseDir / "out";
        const MailSourceLoad load = loadMailSource((caseDir / "Source").string(), nullptr, nullptr);
        ts::writeBytesFile(out / "load", std::to_string(load.result));
        if (!load.store) continue;
        std::vector<std::shared_ptr<IAssetFolder>> folders;
        collectFolders(load.store->rootFolder(), folders);
        for (const int threads : {1, 4}) {
            const ts::ScopedExportThreads scoped(threads);
            const fs::path runOut = out / std::to_string(threads);
            const ExportRun run = runExport(TargetFormatMbox, folders, runOut / "export");
            ts::writeBytesFile(runOut / "summary", std::to_string(run.summary.status) + " " +
                                                       std::to_string(run.summary.processedCount) + " " +
                                                       std::to_string(run.summary.skippedCount));
            ts::writeBytesFile(runOut / "brief", withRootNamed(wideToUtf8(run.brief), run.root.string()));
            ts::writeBytesFile(runOut / "detailed", withRootNamed(run.detailed, run.root.string()));
            ts::writeBytesFile(runOut / "root", run.root.string());
        }
    }
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class UnreadableItemFilesEndToEndTest : public TempDirTest {};

}  // namespace

TEST_F(UnreadableItemFilesEndToEndTest, ARefusedItemFileIsNamedAndEveryOtherMessageExported) {
    if (ts::ranAsUnprivilegedStep(loadAndExport)) return;
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const std::vector<UnreadableItemCase> cases = unreadableCases();
    std::vector<std::vector<std::string>> subjects;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path caseDir = tmp.path() / std::to_string(i);
        subjects.push_back(buildSource(cases[i].source, caseDir / "Source"));
        fs::create_directories(caseDir / "out");
        ts::handToUnprivilegedUser(caseDir / "out");
        fs::permissions(caseDir / "Source" / cases[i].refused, fs::no_perms);
    }
    const ts::UnprivilegedRun run = ts::runUnprivileged(tmp.path(), loadAndExport);
    if (run == ts::UnprivilegedRun::Impossible) GTEST_SKIP() << "root without setpriv: no permission can be refused";

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const UnreadableItemCase& c = cases[i];
        SCOPED_TRACE(c.label);
        const fs::path out = tmp.path() / std::to_string(i) / "out";
        ASSERT_EQ(ts::readBytesFile(out / "load"), std::to_string(PopulateOk));
        const fs::path one = out / "1";

        // Completed with errors; a message file is a skipped item, every
        // other message is written.
        const std::size_t total = subjects[i].size();
        const std::size_t skipped = c.skipped ? 1 : 0;
        EXPECT_EQ(ts::readBytesFile(one / "summary"), std::to_string(ExportCompletedWithErrors) + " " +
                                                          std::to_string(total - c.lost.size()) + " " +
                                                          std::to_string(skipped));

        // Named once in both logs, with the system's reason.
        const UnreadablePath refused{(tmp.path() / std::to_string(i) / "Source" / c.refused).string(),
                                     "Permission denied"};
        const std::string line =
            wideToUtf8(c.directory ? unreadableFolderLogText(refused) : unreadableFileLogText(refused));
        const std::string brief = ts::readBytesFile(one / "brief");
        const std::string detailed = ts::readBytesFile(one / "detailed");
        EXPECT_EQ(occurrences(brief, line), 1u) << brief;
        EXPECT_EQ(occurrences(detailed, line), 1u) << detailed;
        EXPECT_EQ(brief.find("Unknown error"), std::string::npos) << brief;
        EXPECT_EQ(occurrences(detailed, "ERROR : Error occurred while converting this item."), skipped) << detailed;
        if (c.skipped) {
            // The item's description is empty: the line stands before the error line.
            EXPECT_NE(detailed.find(line + "\r\nERROR : Error occurred while converting this item."), std::string::npos)
                << detailed;
        }

        // Every other message arrives; a message whose attachment could not
        // be read arrives with the body its .emlx file gives it, named with
        // its description, uncached.
        const fs::path root = ts::readBytesFile(one / "root");
        ASSERT_FALSE(root.empty());
        const std::vector<ReadMessage> messages = readBack(root);
        std::vector<std::string> expected = subjects[i];
        for (const std::string& lost : c.lost) {
            expected.erase(std::remove(expected.begin(), expected.end(), lost), expected.end());
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sortedSubjects(messages), expected);
        const bool attachmentLost = !c.skipped && c.source != Source::Exports && c.lost.empty();
        if (attachmentLost) {
            const auto partial = std::find_if(messages.begin(), messages.end(),
                                              [](const ReadMessage& m) { return m.subject == kPartialSubject; });
            ASSERT_NE(partial, messages.end());
            EXPECT_EQ(partial->attachments, std::string(kAttachmentName) + "=");
            const std::size_t named = detailed.find(line);
            ASSERT_NE(named, std::string::npos);
            const std::size_t description = detailed.rfind("Subject : ", named);
            ASSERT_NE(description, std::string::npos);
            EXPECT_EQ(detailed.compare(description, 10 + std::string(kPartialSubject).size(),
                                       std::string("Subject : ") + kPartialSubject),
                      0)
                << detailed;
            EXPECT_NE(detailed.find("(Warning: This email has one or more Attachments uncached)", description),
                      std::string::npos);
        }

        // Four threads give what one gives.
        const fs::path four = out / "4";
        EXPECT_EQ(ts::readBytesFile(four / "summary"), ts::readBytesFile(one / "summary"));
        EXPECT_EQ(ts::readBytesFile(four / "brief"), brief);
        EXPECT_EQ(ts::readBytesFile(four / "detailed"), detailed);
    }
}

// A library whose message files change between the load and the export, in
// both layouts, each with a partial message and a link to nowhere named like
// a message in A/INBOX: a message file deleted since the load (by a user or a
// sync tool) is named, by the message directory it was in, with the messages
// that directory holds and those the load counted; a directory gone whole,
// with the system's reason. Named once in both logs, at the end of its
// mailbox's block, after every message that could be read; the export ends
// completed with errors and every message there is arrives. Untouched, the
// library ends completed; a message added since the load is exported, no
// fault.
TEST_F(UnreadableItemFilesEndToEndTest, AMessageFileGoneSinceTheLoadIsNamedAndEveryOtherMessageExported) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const std::string olderInbox = "A/INBOX.mbox/Messages";
    const std::string v10Inbox = kInboxV10 + "/Messages";
    const std::string v10Work = "V10/A/Work.mbox/" + ts::uuidName(401) + "/Data/1/Messages";
    const auto removed = [](const std::string& path) {
        return [path](const fs::path& source) { ASSERT_TRUE(fs::remove_all(source / path) > 0) << path; };
    };
    const auto nothing = [](const fs::path&) {};
    const std::string fewer = "holds 2 messages, fewer than the 3 counted when the mailbox was loaded";
    const struct {
        const char* label;
        Source source;
        std::function<void(const fs::path& source)> afterLoad;
        std::string named{};    // the message directory named, below the source; empty: none
        std::string reason{};   // why
        std::string mailbox{};  // the mailbox whose block names it
        std::string lost{};     // the subject of the message lost; empty: none
        std::string added{};    // the subject of the message afterLoad adds; empty: none
    } cases[] = {
        {"older layout untouched", Source::OlderLibrary, nothing},
        {"V10 layout untouched", Source::V10Library, nothing},
        {"older layout, a .emlx gone", Source::OlderLibrary, removed(olderInbox + "/1.emlx"), olderInbox, fewer,
         "INBOX", "A inbox one"},
        {"V10 layout, a .emlx gone", Source::V10Library, removed(v10Inbox + "/2.emlx"), v10Inbox, fewer, "INBOX",
         "A inbox two"},
        {"older layout, the only .emlx of a mailbox gone", Source::OlderLibrary, removed("A/Work.mbox/Messages/3.emlx"),
         "A/Work.mbox/Messages", "holds 0 messages, fewer than the 1 counted when the mailbox was loaded", "Work",
         "A work"},
        {"V10 layout, a message directory gone", Source::V10Library, removed(v10Work), v10Work,
         "No such file or directory", "Work", "A work"},
        {"V10 layout, a message added", Source::V10Library,
         [&](const fs::path& source) {
             ts::writeEmlx(source / v10Inbox, "7", ts::textMessage("Added since the load", "New."));
         },
         "", "", "", "", "Added since the load"},
    };
    for (const auto& c : cases) {
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(std::string(c.label) + ", threads " + std::to_string(threads));
            const ts::ScopedExportThreads scoped(threads);
            const fs::path dir = tmp.path() / (std::string(c.label) + std::to_string(threads));
            const fs::path source = dir / "Source";
            std::vector<std::string> subjects = buildSource(c.source, source);
            fs::create_symlink("/nonexistent/9.emlx",
                               source / (c.source == Source::V10Library ? v10Inbox : olderInbox) / "9.emlx");
            const MailSourceLoad load = loadMailSource(source.string(), nullptr, nullptr);
            ASSERT_EQ(load.result, PopulateOk);
            std::vector<std::shared_ptr<IAssetFolder>> folders;
            collectFolders(load.store->rootFolder(), folders);
            c.afterLoad(source);

            const ExportRun run = runExport(TargetFormatMbox, folders, dir / "out");
            subjects.erase(std::remove(subjects.begin(), subjects.end(), c.lost), subjects.end());
            if (!c.added.empty()) subjects.push_back(c.added);
            std::sort(subjects.begin(), subjects.end());
            EXPECT_EQ(sortedSubjects(readBack(run.root)), subjects);
            if (c.named.empty()) {
                expectCleanTotals(run, subjects.size());
                EXPECT_EQ(run.detailed.find("Error while reading"), std::string::npos) << run.detailed;
                continue;
            }
            EXPECT_EQ(run.summary.status, ExportCompletedWithErrors);
            EXPECT_EQ(run.summary.processedCount, static_cast<int64_t>(subjects.size()));
            EXPECT_EQ(run.summary.skippedCount, 0);
            const std::string line = wideToUtf8(unreadableFolderLogText({(source / c.named).string(), c.reason}));
            const std::string brief = wideToUtf8(run.brief);
            EXPECT_EQ(occurrences(brief, "Error while reading"), 1u) << brief;
            EXPECT_EQ(occurrences(brief, line), 1u) << brief;
            EXPECT_EQ(occurrences(run.detailed, "Error while reading"), 1u) << run.detailed;
            const std::string blockEnd = "\r\n" + std::string(70, '-') + "\r\nFinished processing Folder: " + c.mailbox;
            EXPECT_EQ(occurrences(run.detailed, line + blockEnd), 1u) << run.detailed;
        }
    }
}
