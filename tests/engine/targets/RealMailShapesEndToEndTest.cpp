// Whole exports of message shapes found on users' disks: messages that start
// with an mbox envelope line ("From sender date", as messages saved from mbox
// files often do), also partial ones, and messages that are all header. The
// output is read back with Python's email and mailbox modules and counted
// with GNU mailutils.

#include "engine/applemail/AppleMailDBStoreV1.h"
#include "engine/eml/EMLAssetStore.h"
#include "engine/mailboxexport/AppleMailArchiveStore.h"
#include "tests/engine/targets/EndToEnd.h"
#include "tests/engine/targets/TargetTestDoubles.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>

namespace fs = boost::filesystem;
using namespace targets_test;
namespace ts = brindlemark::testsupport;

namespace {

// One line per message found below the export root, sorted:
// "<eml|mbox>\t<subject>\t<file name>=<decoded attachment>,...".
std::string readMessages(const fs::path& root) {
    std::vector<std::string> lines;
    for (const ReadMessage& m : readBack(root))
        lines.push_back(m.kind + "\t" + m.subject + "\t" + m.attachments + "\n");
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& l : lines)
        out += l;
    return out;
}

// Every mbox file below root (the mbox target's *.mbox, the Entourage
// package's *.mbox, the mailbox layout's "mbox"), with the number of
// messages GNU mailutils and Python's mailbox count in it.
struct MboxCount {
    fs::path file;
    int mailutils = -1;
    int python = -1;
};

std::vector<MboxCount> countMboxFiles(const fs::path& root) {
    std::vector<MboxCount> counts;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        const fs::path p = it->path();
        if (!fs::is_regular_file(p) || (p.extension() != ".mbox" && p.filename() != "mbox")) continue;
        MboxCount c{p};
        const ts::CommandResult m = ts::runCommand({"messages", "-q", p.string()});
        if (m.exitCode == 0) c.mailutils = std::stoi(m.out);
        const ts::CommandResult py =
            ts::runPython("import mailbox,sys\nprint(len(mailbox.mbox(sys.argv[1], create=False)))\n", {p.string()});
        if (py.exitCode == 0) c.python = std::stoi(py.out);
        counts.push_back(c);
    }
    return counts;
}

std::string allBytesBelow(const fs::path& root) {
    std::string all;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
        if (fs::is_regular_file(it->path()) && it->path().filename() != "Detailed Log Report.txt")
            all += readFile(it->path());
    return all;
}

std::vector<std::shared_ptr<IAssetFolder>> foldersOf(const std::shared_ptr<IAssetStore>& store) {
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    EXPECT_EQ(store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
    collectFolders(store->rootFolder(), folders);
    return folders;
}

class RealMailShapesTest : public TempDirTest {};

const std::string kEnvelopeCrLf = "From alice@example.com Tue Mar  5 14:30:00 2002\r\n";
const std::string kEnvelopeLf = "From alice@example.com Tue Mar  5 14:30:00 2002\n";

}  // namespace

TEST_F(RealMailShapesTest, MessagesStartingWithAnEnvelopeLineAreExportedWithoutIt) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    BRINDLEMARK_REQUIRE_TOOL("messages");
    // A library mailbox: a whole message, and partial messages completed from
    // a .emlxpart file and from Attachments/, each after an envelope line.
    const fs::path messages = ts::makeV1Mailbox(tmp.path() / "Library" / "Mail" / "POP-a@example.com" / "Env.mbox");
    ts::writeEmlx(messages, "1", kEnvelopeCrLf + ts::textMessage("Envelope emlx", "body one\r\n"));
    ts::writePartialEmlx(messages, "2",
                         kEnvelopeCrLf + ts::mixedMessage("Envelope emlxpart", "See below.", "a.txt",
                                                          ts::base64Lines("payload A"), true),
                         {{"2", ts::base64Lines("payload A")}});
    ts::writePartialEmlx(messages, "3",
                         kEnvelopeCrLf + ts::mixedMessage("Envelope attachments", "See below.", "b.txt",
                                                          ts::base64Lines("payload B"), true));
    ts::writeAttachmentFile(messages, "3", "2", "b.txt", "payload B");
    // A tree of .eml files: one with LF line ends.
    ts::writeFile((tmp.path() / "Eml" / "Inbox" / "one.eml").string(),
                  kEnvelopeLf + ts::simpleMessage("Envelope eml", "body two\n"));

    const struct {
        std::shared_ptr<IAssetStore> store;
        std::string expected;  // what Python reads of each message, for a format's kind
        std::string logged;    // a description line the detailed log holds
    } sources[] = {
        {std::make_shared<AppleMailDBStoreV1>((tmp.path() / "Library" / "Mail").string(), L""),
         "KIND\tEnvelope attachments\tb.txt=payload B\n"
         "KIND\tEnvelope emlx\t\n"
         "KIND\tEnvelope emlxpart\ta.txt=payload A\n",
         "\r\nSubject : Envelope emlxpart"},
        {std::make_shared<EMLAssetStore>((tmp.path() / "Eml").string()), "KIND\tEnvelope eml\t\n", ""},
    };
    int n = 0;
    for (const auto& source : sources) {
        const auto folders = foldersOf(source.store);
        for (const auto& [format, kind] :
             {std::pair{TargetFormatEmlMirrored, "eml"}, std::pair{TargetFormatMbox, "mbox"}}) {
            SCOPED_TRACE(std::string(kind) + " from " + source.expected);
            const ExportRun run = runExport(format, folders, tmp.path() / ("out" + std::to_string(n++)));
            std::string expected = source.expected;
            for (std::size_t p = expected.find("KIND"); p != std::string::npos; p = expected.find("KIND", p))
                expected.replace(p, 4, kind);
            EXPECT_EQ(readMessages(run.root), expected);
            EXPECT_EQ(allBytesBelow(run.root).find("alice@example.com Tue Mar"), std::string::npos)
                << "no file or entry holds the envelope line";
            EXPECT_EQ(run.detailed.find("uncached"), std::string::npos);
            EXPECT_NE(run.detailed.find(source.logged), std::string::npos);
            for (const MboxCount& c : countMboxFiles(run.root))
                EXPECT_EQ(c.mailutils, c.python) << c.file;
        }
    }
}

TEST_F(RealMailShapesTest, HeaderOnlyMessagesStayApartInEveryMboxWriter) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    BRINDLEMARK_REQUIRE_TOOL("messages");
    // Header-only messages first, between two others and last, in the three
    // kinds of source item (.emlx, .eml, mbox entry), each with its line ends.
    const std::string headerOnly =
        "From: a@example.com\r\nSubject: header only %\r\nDate: Tue, 05 Mar 2002 14:30:00 +0000\r\n";
    const auto numbered = [&](char c) {
        std::string m = headerOnly;
        m[m.find('%')] = c;
        return m;
    };
    const fs::path messages = ts::makeV1Mailbox(tmp.path() / "Library" / "Mail" / "POP-a@example.com" / "H.mbox");
    ts::writeEmlx(messages, "1", numbered('1'));
    ts::writeEmlx(messages, "2", ts::textMessage("with body", "b\r\n"));
    ts::writeEmlx(messages, "3", numbered('3'));
    ts::writeEmlx(messages, "4", ts::textMessage("with body too", "b\r\n"));
    ts::writeEmlx(messages, "5", numbered('5'));
    const fs::path eml = tmp.path() / "Eml" / "Inbox";
    ts::writeFile((eml / "1.eml").string(), ts::withLineEnds("From: a@example.com\nSubject: h\n", ts::LineEnd::LF));
    ts::writeFile((eml / "2.eml").string(), ts::simpleMessage("with body", "b\n"));
    ts::writeFile((eml / "3.eml").string(), "From: a@example.com\rSubject: h\r");
    ts::writeFile((eml / "4.eml").string(), "From: a@example.com\r\nSubject: no final line end");
    ts::makeMailboxExport((tmp.path() / "Exports").string(), "Inbox.mbox",
                          "From a@example.com Tue Mar  5 14:30:00 2002\nSubject: h1\n\n"
                          "From a@example.com Tue Mar  5 14:30:00 2002\nSubject: b\n\nbody\n\n"
                          "From a@example.com Tue Mar  5 14:30:00 2002\nSubject: h3\n\n"
                          "From a@example.com Tue Mar  5 14:30:00 2002\nSubject: h4\n");

    const struct {
        std::shared_ptr<IAssetStore> store;
        int messages;
    } sources[] = {
        {std::make_shared<AppleMailDBStoreV1>((tmp.path() / "Library" / "Mail").string(), L""), 5},
        {std::make_shared<EMLAssetStore>((tmp.path() / "Eml").string()), 4},
        {std::make_shared<AppleMailArchiveStore>((tmp.path() / "Exports").string(), L"Apple Mail Database"), 4},
    };
    int n = 0;
    for (const auto& source : sources) {
        const auto folders = foldersOf(source.store);
        for (int32_t format : {TargetFormatMbox, TargetFormatEntourageArchive, TargetFormatAppleMailMailbox}) {
            SCOPED_TRACE(std::to_string(format) + " of a source of " + std::to_string(source.messages));
            const ExportRun run = runExport(format, folders, tmp.path() / ("out" + std::to_string(n++)));
            expectCleanTotals(run, static_cast<size_t>(source.messages));
            int total = 0;
            for (const MboxCount& c : countMboxFiles(run.root)) {
                EXPECT_EQ(c.mailutils, c.python) << c.file;
                total += c.python;
            }
            EXPECT_EQ(total, source.messages);
        }
    }
}
