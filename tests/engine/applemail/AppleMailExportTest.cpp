#include "engine/eml/EMLAssetStore.h"
#include "engine/export/ExportDriver.h"
#include "engine/mbox/MBOXAssetStore.h"
#include "engine/model/AssetCodes.h"
#include "engine/model/AssetStoreBase.h"
#include "engine/model/IAssetFolder.h"
#include "engine/sources/MailSourceStore.h"
#include "util/Utf8.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <algorithm>

namespace QuorvelMIMEEngineCommon {
namespace {

namespace fs = boost::filesystem;
using namespace brindlemark::testsupport;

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
