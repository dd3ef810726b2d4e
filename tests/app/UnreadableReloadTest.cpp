// Choosing the loaded folder again once the user may read what its load could
// not, in the real window and the real folder panel, the permission really
// refused (tests/support/Unprivileged.h: when the suite runs as root, the
// whole window runs as an unprivileged user, who owns the refused directory
// and gives the rights back as a user would). The first load names the
// refused directory in its alert; chosen again, the folder is read again: the
// tree shows the mail that was missing, every folder ticked, and an export
// takes every message. Once nothing is noted, choosing it again keeps the
// tree and its ticks.

#include "app/state/AppStateData.h"
#include "app/store/StoreContentViewController.h"
#include "app/tree/FolderViewController.h"
#include "app/window/MainWindowController.h"
#include "tests/app/support/AppHarness.h"
#include "tests/app/support/ExportHarness.h"
#include "tests/app/support/StoreViewHelpers.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MailReadBack.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/Unprivileged.h"

#include <QDialog>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace brindlemark::app;
using namespace brindlemark::apptest;
namespace fs = boost::filesystem;
namespace ts = brindlemark::testsupport;

namespace {

struct ReloadCase {
    const char* label;
    std::function<void(const fs::path& caseDir)> build;  // the chosen folder "chosen" and what lies beside it
    std::string refused;       // the directory refused, below the case's directory
    std::string refusedNamed;  // what the alert names, below the case's directory
    const char* row;           // the row that shows the mail read again: before, and after the rights are given
    const char* rowBefore;     // nullptr: no such row before
    std::vector<std::string> subjects;  // every message of the source
};

std::vector<ReloadCase> reloadCases() {
    return {
        {"a library mailbox whose messages could not be read",
         [](const fs::path& caseDir) {
             ts::buildTwoAccountLibrary(caseDir / "chosen", ts::FixtureLayout::Older);
         },
         "chosen/A/Work.mbox/Messages", "chosen/A/Work.mbox/Messages", "Work [1]", "Work [0]",
         {"A inbox one", "A inbox two", "A sent", "A work", "B inbox"}},
        {"a folder of exports whose top-level export is a link into a directory that could not be searched",
         [](const fs::path& caseDir) {
             ts::buildExportTree((caseDir / "chosen").string());
             ts::makeMailboxExport((caseDir / "refused").string(), "L.mbox", ts::mboxOfSubjects({"Lost 1"}));
             fs::create_symlink(caseDir / "refused" / "L.mbox", caseDir / "chosen" / "L.mbox");
         },
         "refused", "chosen/L.mbox", "L", nullptr, {"2019 1", "Inbox 1", "Inbox 2", "Lost 1", "Projects 1", "Sent 1", "Work 1"}},
    };
}

class UnreadableReloadTest : public AppTest {
protected:
    StoreContentViewController& view() { return root->storeContentViewController(); }
    QStringList rows() { return treeRows(*view().folderViewController()->model()); }

    // The step: each case's folder chosen, its rights given, chosen again and exported.
    void reloadAndExport(const fs::path& dir) {
        makeRoot();
        const std::vector<ReloadCase> cases = reloadCases();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const ReloadCase& c = cases[i];
            SCOPED_TRACE(c.label);
            const fs::path caseDir = dir / std::to_string(i);
            const QString chosen = QString::fromStdString((caseDir / "chosen").string());

            // Refused: the alert names it, and its mail is missing.
            chooseFolderInFreePanel(*root, chosen);
            ASSERT_TRUE(waitForLoadEnd(view()));
            QMessageBox* alert = waitForAlert(&root->mainWindow());
            ASSERT_NE(alert, nullptr);
            EXPECT_TRUE(alert->informativeText().contains(
                QString::fromStdString((caseDir / c.refusedNamed).string()) + QStringLiteral(" (Permission denied)")))
                << alert->informativeText().toStdString();
            QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
            const QString row = QString::fromLatin1(c.row);
            const auto shows = [&](const QString& caption) {
                const QStringList shown = rows();
                return std::any_of(shown.begin(), shown.end(),
                                   [&](const QString& one) { return one.trimmed() == caption.trimmed(); });
            };
            EXPECT_FALSE(shows(row));
            if (c.rowBefore) {
                EXPECT_TRUE(shows(QString::fromLatin1(c.rowBefore))) << rows().join('\n').toStdString();
            }
            const auto refusedStore = view().sourceAssetStore();
            // A tick taken away: the new tree has every folder ticked again.
            view().folderViewController()->clickCheckBox(view().rootNode()->childAtIndex(0)->childAtIndex(0), false,
                                                         Qt::NoModifier);

            // The rights given, the same folder chosen again: read again.
            fs::permissions(caseDir / c.refused, fs::owner_all | fs::group_read | fs::group_exe | fs::others_read |
                                                     fs::others_exe);
            chooseFolderInFreePanel(*root, chosen);
            ASSERT_TRUE(waitForLoadEnd(view()));
            EXPECT_FALSE(alertShowing(*root));
            EXPECT_NE(view().sourceAssetStore(), refusedStore);
            EXPECT_TRUE(shows(row)) << rows().join('\n').toStdString();
            EXPECT_EQ(view().getSelectedItems().size(), static_cast<std::size_t>(rows().size()));

            // The export takes every message and completes.
            const QString destination = QString::fromStdString((caseDir / "out").string());
            exportAsMbox(*root, destination);
            EXPECT_EQ(root->state().integer(QString::fromLatin1(AppStateKeys::ExportResult)), 0);
            EXPECT_EQ(ts::sortedSubjects(ts::readBackMessages((destination + "/Brindlemark").toStdString())),
                      c.subjects);

            // Nothing noted now: chosen again, the tree and its ticks stay.
            const TreeNodePtr tree = view().rootNode();
            view().folderViewController()->clickCheckBox(tree->childAtIndex(0)->childAtIndex(0), false,
                                                         Qt::NoModifier);
            const std::size_t ticked = view().getSelectedItems().size();
            chooseFolderInFreePanel(*root, chosen);
            ASSERT_TRUE(waitForLoadEnd(view()));
            EXPECT_EQ(view().rootNode(), tree);
            EXPECT_EQ(view().getSelectedItems().size(), ticked);
        }
    }
};

}  // namespace

TEST_F(UnreadableReloadTest, AfterTheRightsAreGivenChoosingTheSameFolderAgainReadsItAndTheExportTakesItsMail) {
    const auto step = [this](const fs::path& dir) { reloadAndExport(dir); };
    if (ts::ranAsUnprivilegedStep(step)) return;
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const fs::path sources = tmp.path() / "sources";
    const std::vector<ReloadCase> cases = reloadCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path caseDir = sources / std::to_string(i);
        fs::create_directories(caseDir / "out");
        ts::handToUnprivilegedUser(caseDir / "out");
        cases[i].build(caseDir);
        // The step's user owns the refused directory, and gives the rights back.
        ts::handToUnprivilegedUser(caseDir / cases[i].refused);
        fs::permissions(caseDir / cases[i].refused, fs::no_perms);
    }
    if (ts::runUnprivileged(sources, step) == ts::UnprivilegedRun::Impossible)
        GTEST_SKIP() << "root without setpriv: no permission can be refused";
}
