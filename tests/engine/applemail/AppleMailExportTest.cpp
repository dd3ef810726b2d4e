#include "engine/applemail/AppleMailDBStoreV1.h"
#include "engine/applemail/AppleMailDBStoreV2.h"
#include "engine/applemail/MailSourceClassifier.h"
#include "engine/eml/EMLAssetStore.h"
#include "engine/export/ExportDriver.h"
#include "engine/mbox/MBOXAssetStore.h"
#include "engine/model/AssetCodes.h"
#include "engine/model/AssetStoreBase.h"
#include "engine/model/IAssetFolder.h"
#include "util/Utf8.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>

namespace QuorvelMIMEEngineCommon {
namespace {

namespace fs = boost::filesystem;
using namespace brindlemark::testsupport;

// ---- the store chosen for a folder --------------------------------------------

constexpr std::size_t kAny = SIZE_MAX;

TEST(MailSourceStoreChoice, LayoutAndStoreTable) {
    TempDir tmp;
    const fs::path root = tmp.path();
    buildOlderLibrary(root / "Older");
    buildV2Library(root / "Lib2", "V2");
    buildV2Library(root / "Lib10", "V10");
    buildExportTree((root / "Exports").string());
    writeEmlx(makeV1Mailbox(root / "One.mbox"), "1", textMessage("one", "x"));
    writeEmlx(makeV2Mailbox(root / "Two.mbox", uuidName(4)), "1", textMessage("two", "x"));
    fs::create_directories(root / "Nothing" / "here");
    // Exports first in name order, the library mailbox deep below: the library wins.
    buildExportTree((root / "Mixed" / "A-exports").string());
    writeEmlx(makeV1Mailbox(root / "Mixed" / "Z" / "Acct" / "INBOX.mbox"), "1", textMessage("lib", "x"));
    writeBytesFile(root / "FileV3" / "V3", "a plain file named V3");
    writeBytesFile(root / "FileV3" / "E.mbox" / "mbox", "");

    const struct {
        const char* chosen;
        int32_t layout;
        int32_t storeKind;
        const char* storeClass;  // "V1", "V2", "export"
        std::size_t mailboxes;   // mail folders after populate (kAny: the export store's own business)
    } cases[] = {
        {"Older", MailSourceLibraryV1Mailbox, StoreKindAppleMailLibrary, "V1", 5},
        {"Lib2", MailSourceLibraryV2, StoreKindAppleMailLibrary, "V2", 5},
        {"Lib10", MailSourceLibraryV2, StoreKindAppleMailLibrary, "V2", 5},
        {"Lib10/V10", MailSourceLibraryV2, StoreKindAppleMailLibrary, "V2", 5},
        {"Exports", MailSourceMailboxExport, StoreKindAppleMailMailbox, "export", kAny},
        {"One.mbox", MailSourceLibraryV1Mailbox, StoreKindAppleMailLibrary, "V1", 1},
        {"Two.mbox", MailSourceLibraryV2Mailbox, StoreKindAppleMailLibrary, "V2", 1},
        {"Nothing", MailSourceUnknown, StoreKindAppleMailLibrary, "V1", 0},
        // The library mailbox, and the exports' "Empty.mbox" (no "mbox" inside: an empty mailbox).
        {"Mixed", MailSourceLibraryV1Mailbox, StoreKindAppleMailLibrary, "V1", 2},
        {"FileV3", MailSourceMailboxExport, StoreKindAppleMailMailbox, "export", kAny},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        MailSourceChoice choice = makeMailSourceStore((root / c.chosen).string());
        EXPECT_EQ(choice.layout, c.layout);
        ASSERT_TRUE(choice.store);
        EXPECT_EQ(choice.store->storeKind(), c.storeKind);
        EXPECT_EQ(choice.store->name(), L"Apple Mail Database");
        EXPECT_EQ(choice.store->path(), (root / c.chosen).string());
        const std::string cls = std::dynamic_pointer_cast<AppleMailDBStoreV2>(choice.store)   ? "V2"
                                : std::dynamic_pointer_cast<AppleMailDBStoreV1>(choice.store) ? "V1"
                                                                                               : "export";
        EXPECT_EQ(cls, c.storeClass);
        ASSERT_EQ(choice.store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
        std::size_t mailboxes = 0;
        std::vector<std::shared_ptr<IAssetFolder>> stack{choice.store->rootFolder()};
        while (!stack.empty()) {
            auto f = stack.back();
            stack.pop_back();
            for (const auto& child : f->children()) {
                if (child->folderType() == FolderTypeMail) ++mailboxes;
                stack.push_back(child);
            }
        }
        if (c.mailboxes != kAny) {
            EXPECT_EQ(mailboxes, c.mailboxes);
        }
    }
}

// ---- a library exported end to end --------------------------------------------------

std::vector<std::shared_ptr<IAssetFolder>> mailFolders(const std::shared_ptr<IAssetStore>& store) {
    std::vector<std::shared_ptr<IAssetFolder>> out;
    std::vector<std::shared_ptr<IAssetFolder>> stack{store->rootFolder()};
    while (!stack.empty()) {
        auto f = stack.back();
        stack.pop_back();
        for (const auto& child : f->children()) {
            if (child->folderType() == FolderTypeMail) out.push_back(child);
            stack.push_back(child);
        }
    }
    return out;
}

// Reads every .eml file (or every mbox file, message by message) below a
// directory with Python's email package and prints, per message, the subject,
// the decoded text of its first text/plain part and the size and hash of each
// attachment, sorted.
const char* kReadBack = R"(
import email, email.policy, hashlib, mailbox, os, sys
kind, root = sys.argv[1], sys.argv[2]
msgs = []
for d, _, files in os.walk(root):
    for f in files:
        p = os.path.join(d, f)
        if kind == 'eml' and f.endswith('.eml'):
            msgs.append(email.message_from_binary_file(open(p, 'rb'), policy=email.policy.default))
        elif kind == 'mbox' and f.endswith('.mbox'):
            for m in mailbox.mbox(p, factory=None, create=False):
                msgs.append(email.message_from_bytes(m.as_bytes(), policy=email.policy.default))
lines = []
for m in msgs:
    body = m.get_body(preferencelist=('plain',))
    text = body.get_content().replace('\r\n', '\n').strip() if body is not None else ''
    atts = ['%d:%s' % (len(a.get_content()), hashlib.sha1(a.get_content()).hexdigest()[:8]) for a in m.iter_attachments()]
    lines.append('%s|%s|%s' % (m['subject'], text.split('\n')[0], ','.join(atts)))
print('\n'.join(sorted(lines)))
)";

class AppleMailExportTest : public TempDirTest {};

TEST_F(AppleMailExportTest, V10LibraryExportedToEmlAndMboxWithEveryMessageIntact) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const auto expected = buildV2Library(tmp.path() / "Mail", "V10");
    std::vector<std::string> subjects = expected.subjects;
    std::sort(subjects.begin(), subjects.end());

    std::string firstRun;
    for (const std::string kind : {"eml", "mbox"}) {
        SCOPED_TRACE(kind);
        MailSourceChoice source = makeMailSourceStore((tmp.path() / "Mail").string());
        ASSERT_EQ(source.store->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
        const auto folders = mailFolders(source.store);

        const std::string out = (tmp.path() / ("out-" + kind)).string();
        std::shared_ptr<IAssetStoreMutable> target;
        if (kind == "eml") {
            target = std::make_shared<EMLAssetStore>(out);
        } else {
            target = std::make_shared<MBOXAssetStore>(out, L"");
        }
        ASSERT_EQ(target->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);
        auto logger = std::make_shared<RecordingLogger>();
        const ExportSummary summary = exportSelectedFolders(std::make_shared<RecordingPresenter>(), folders, logger,
                                                            nullptr, ScriptedProvider::into(target, out));
        EXPECT_EQ(summary.status, ExportCompleted) << wideToUtf8(logger->brief());
        EXPECT_EQ(summary.processedCount, static_cast<int64_t>(subjects.size()));
        EXPECT_EQ(summary.skippedCount, 0);

        const CommandResult read = runPython(kReadBack, {kind, out});
        ASSERT_EQ(read.exitCode, 0) << read.err;
        std::vector<std::string> lines;
        std::string rest = read.out;
        for (std::size_t nl; (nl = rest.find('\n')) != std::string::npos; rest = rest.substr(nl + 1))
            lines.push_back(rest.substr(0, nl));
        ASSERT_EQ(lines.size(), subjects.size()) << read.out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].substr(0, lines[i].find('|')), subjects[i]);
        }
        // Every message's first body line, and the partial message's
        // attachment taken from Attachments/, come out whole.
        EXPECT_NE(read.out.find("V2 inbox one|Body of V2 inbox one|\n"), std::string::npos) << read.out;
        EXPECT_NE(read.out.find("V2 inbox partial|Attached below.|32:"), std::string::npos) << read.out;
        // Both formats carry the same messages, bodies and attachments.
        if (firstRun.empty()) {
            firstRun = read.out;
        } else {
            EXPECT_EQ(read.out, firstRun);
        }
    }
}

}  // namespace
}  // namespace QuorvelMIMEEngineCommon
