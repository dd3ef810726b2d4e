// Loading real sources from disk in the real window, chosen through the
// real selection sheet and folder panel: each kind of source shows its tree
// with its counts, clicks on the real boxes change what is selected, the
// ignore-empty option hides and shows empty folders, Cancel on the real
// sheet ends the load of a generated library, and during the first pass
// (the store chosen for the folder) the sheet names the directory read and
// Cancel, Escape, closing the window and Quit answer. A folder that goes
// while it loads is said to be missing.

#include "app/state/AppStateData.h"
#include "app/store/LoadingProgress.h"
#include "app/store/StoreContentViewController.h"
#include "app/tree/FolderViewController.h"
#include "app/window/MainWindowController.h"
#include "app/workers/WorkerRunner.h"
#include "tests/app/support/AppHarness.h"
#include "tests/app/support/StoreViewHelpers.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MboxFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>

using namespace brindlemark::app;
using namespace brindlemark::apptest;
namespace ts = brindlemark::testsupport;

namespace {

// The shown rows below the top one by their path of folder names
// ("Account/Work/Projects"), each with its caption.
std::map<std::string, std::string> rowsByPath(const QAbstractItemModel& model, const QModelIndex& parent = {},
                                              const std::string& prefix = {}) {
    std::map<std::string, std::string> out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        const std::string caption = index.data().toString().toStdString();
        const std::string name = caption.substr(0, caption.find(" ["));
        const std::string path = !parent.isValid() ? std::string() : prefix.empty() ? name : prefix + "/" + name;
        if (parent.isValid()) out[path] = caption;
        out.merge(rowsByPath(model, index, path));
    }
    return out;
}

std::string lastName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The latch of a load: the loading thread waits at its Nth progress report
// until released (at the latest when the latch goes).
struct ReportLatch {
    explicit ReportLatch(int at) : at(at) {}
    ~ReportLatch() { release = true; }
    const int at;
    std::atomic<int> reports{0};
    std::atomic<bool> held{false}, release{false};
};

// The report hook that holds the load at the latch; it keeps the latch alive
// as long as the loading thread may report.
std::function<void()> holdAt(const std::shared_ptr<ReportLatch>& latch) {
    return [latch] {
        if (++latch->reports == latch->at) {
            latch->held = true;
            while (!latch->release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
}

// A folder of one mailbox export beside a hidden chain of eight folders: the
// first pass, which chooses the store, reads every folder of the chain; no
// store reads a hidden folder. Returns the chain's folders.
std::set<QString> buildHiddenChain(const std::string& chosen) {
    std::set<QString> chain;
    std::string dir = chosen + "/.deep";
    for (int i = 1; i <= 8; ++i) {
        dir += "/d" + std::to_string(i);
        chain.insert(QString::fromStdString(dir));
    }
    std::filesystem::create_directories(dir);
    ts::makeMailboxExport(chosen, "Inbox.mbox", ts::mboxOf({"Subject: one\n\nBody\n"}));
    return chain;
}

// The report a load is held at: past the chosen folder (the path, its name
// twice) and the export or the chain's top, inside the chain.
constexpr int kHeldReport = 7;

class StoreViewOnDiskTest : public AppTest {
protected:
    StoreContentViewController& view() { return root->storeContentViewController(); }
    QStringList rows() { return treeRows(*view().folderViewController()->model()); }
    std::map<std::string, std::string> shown() { return rowsByPath(*view().folderViewController()->model()); }
    QModelIndex indexOf(const std::string& path) {
        const QAbstractItemModel& model = *view().folderViewController()->model();
        QModelIndex at = model.index(0, 0);
        for (std::size_t from = 0; from <= path.size();) {
            const std::size_t to = std::min(path.find('/', from), path.size());
            const QString name = QString::fromStdString(path.substr(from, to - from));
            QModelIndex next;
            for (int row = 0; row < model.rowCount(at); ++row) {
                const QModelIndex child = model.index(row, 0, at);
                if (child.data().toString().section(QStringLiteral(" ["), 0, 0) == name) next = child;
            }
            at = next;
            from = to + 1;
        }
        return at;
    }
    // A click on the row's box, with the modifiers given.
    void clickBox(const std::string& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTreeView* tree = view().folderView();
        const QRect cell = tree->visualRect(indexOf(path));
        ASSERT_TRUE(cell.isValid()) << path;
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers,
                          QPoint(cell.x() + cell.height() / 2, cell.center().y()));
    }
    QStringList selectedNames() {
        QStringList names;
        for (const auto& item : view().getSelectedItems())
            names << item->description().section(QStringLiteral(" ["), 0, 0);
        return names;
    }
    qint64 sourceFormat() { return root->state().integer(QString::fromLatin1(AppStateKeys::SourceFormatKey)); }
};

}  // namespace

TEST_F(StoreViewOnDiskTest, EachKindOfSourceChosenInTheRealPanelShowsItsTreeWithCounts) {
    using Build = ts::LibraryExpectation (*)(const ts::fs::path&);
    const struct {
        const char* name;
        const char* folder;  // chosen below the temporary folder
        Build build;         // builds the library below "<folder>"
    } libraries[] = {
        {"older layout", "older/Library/Mail", [](const ts::fs::path& p) { return ts::buildOlderLibrary(p); }},
        {"V2 layout", "v2/Library/Mail", [](const ts::fs::path& p) { return ts::buildV2Library(p, "V2"); }},
        {"V10 layout", "v10/Library/Mail", [](const ts::fs::path& p) { return ts::buildV2Library(p, "V10"); }},
        // Mailboxes with a stale "mbox" beside their messages; V2 mailboxes with their own "Messages".
        {"upgraded older layout", "upgraded/Library/Mail",
         [](const ts::fs::path& p) { return ts::buildUpgradedOlderLibrary(p); }},
        {"first V2 layout", "firstv2/Library/Mail", [](const ts::fs::path& p) { return ts::buildFirstV2Library(p); }},
    };
    makeRoot();
    for (const auto& library : libraries) {
        SCOPED_TRACE(library.name);
        const ts::LibraryExpectation expected = library.build(ts::fs::path(tmp / library.folder));
        chooseFolderInFreePanel(*root, QString::fromStdString(tmp / library.folder));
        ASSERT_TRUE(waitForLoadEnd(view()));
        EXPECT_FALSE(alertShowing(*root));
        const auto rows = shown();
        for (const auto& [path, count] : expected.mailboxCounts) {
            ASSERT_TRUE(rows.count(path)) << path;
            EXPECT_EQ(rows.at(path), lastName(path) + " [" + std::to_string(count) + "]");
        }
        for (const std::string& path : expected.groupingFolders) {
            ASSERT_TRUE(rows.count(path)) << path;
            EXPECT_EQ(rows.at(path), lastName(path));
        }
        EXPECT_EQ(sourceFormat(), 0);
        EXPECT_FALSE(view().ignoreEmptyFoldersBox()->isHidden());
        // Every folder starts ticked.
        EXPECT_EQ(view().getSelectedItems().size(), rows.size() + 1);
        saveScreenshot(&root->mainWindow(),
                       QStringLiteral("store-view-%1").arg(QString::fromLatin1(library.folder).section('/', 0, 0)));
    }

    // A folder of mailbox exports: store kind 1, no counts, the ignore-empty box hidden.
    ts::buildExportTree(tmp / "exports");
    chooseFolderInFreePanel(*root, QString::fromStdString(tmp / "exports"));
    ASSERT_TRUE(waitForLoadEnd(view()));
    const std::map<std::string, std::string> exports{
        {"Inbox", "Inbox"},     {"Sent", "Sent"},         {"Work", "Work"},  {"Work/Projects", "Projects"},
        {"Archive", "Archive"}, {"Archive/2019", "2019"}, {"Empty", "Empty"}};
    EXPECT_EQ(shown(), exports);
    EXPECT_EQ(sourceFormat(), 1);
    EXPECT_TRUE(view().hideIgnoreEmptyFolders());
    EXPECT_TRUE(view().ignoreEmptyFoldersBox()->isHidden());
    saveScreenshot(&root->mainWindow(), QStringLiteral("store-view-exports"));

    // One mailbox of a library.
    const std::string inbox = tmp / "older/Library/Mail/POP-jdoe@pop.example.com/INBOX.mbox";
    chooseFolderInFreePanel(*root, QString::fromStdString(inbox));
    ASSERT_TRUE(waitForLoadEnd(view()));
    EXPECT_EQ(shown(), (std::map<std::string, std::string>{{"INBOX", "INBOX [2]"}}));
    EXPECT_EQ(sourceFormat(), 0);
    EXPECT_FALSE(view().ignoreEmptyFoldersBox()->isHidden());

    // An empty folder: said, naming the folder, instead of an empty tree.
    const QString empty = makeFolder(QStringLiteral("nothing here"));
    chooseFolderInFreePanel(*root, empty);
    ASSERT_TRUE(waitForLoadEnd(view()));
    QMessageBox* alert = waitForAlert(&root->mainWindow());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("No mailbox was found in the chosen folder."));
    EXPECT_TRUE(alert->informativeText().contains(empty));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("Library/Mail")));
    QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(view().sourceAssetStore(), nullptr);
}

TEST_F(StoreViewOnDiskTest, ClicksOnRealBoxesAndTheIgnoreEmptyBoxChangeWhatIsSelected) {
    ts::buildOlderLibrary(ts::fs::path(tmp / "Library/Mail"));
    makeRoot();
    chooseFolderInFreePanel(*root, QString::fromStdString(tmp / "Library/Mail"));
    ASSERT_TRUE(waitForLoadEnd(view()));
    const std::string account = "POP-jdoe@pop.example.com";
    const QStringList all = selectedNames();
    ASSERT_TRUE(all.contains(QStringLiteral("INBOX")) && all.contains(QStringLiteral("Projects")));

    const struct {
        const char* row;
        Qt::KeyboardModifiers modifiers;
        QStringList out;  // unticked after the click
    } clicks[] = {
        {"INBOX", Qt::NoModifier, {"INBOX"}},
        {"Work", Qt::NoModifier, {"INBOX", "Work", "Projects"}},
        {"Work", Qt::ControlModifier, {"INBOX", "Projects"}},  // only that folder
        {"INBOX", Qt::NoModifier, {"Projects"}},
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE(std::string(click.row) + (click.modifiers ? " with Ctrl" : ""));
        clickBox(account + "/" + click.row, click.modifiers);
        QStringList expected = all;
        for (const QString& name : click.out)
            expected.removeAll(name);
        EXPECT_EQ(selectedNames(), expected);
    }

    // Ignore empty folders, through its real box: "Drafts [0]" is hidden and
    // not handed on, and comes back ticked as it was.
    QCheckBox* ignore = view().ignoreEmptyFoldersBox();
    QTest::mouseClick(ignore, Qt::LeftButton, {}, QPoint(8, ignore->height() / 2));
    EXPECT_TRUE(view().ignoreEmptyFolders());
    EXPECT_FALSE(shown().count(account + "/Drafts"));
    EXPECT_FALSE(selectedNames().contains(QStringLiteral("Drafts")));
    EXPECT_TRUE(view().folderView()->isExpanded(indexOf(account + "/Work")));
    saveScreenshot(&root->mainWindow(), QStringLiteral("store-view-ignore-empty"));
    QTest::mouseClick(ignore, Qt::LeftButton, {}, QPoint(8, ignore->height() / 2));
    EXPECT_FALSE(view().ignoreEmptyFolders());
    EXPECT_EQ(shown().at(account + "/Drafts"), "Drafts [0]");
    EXPECT_TRUE(selectedNames().contains(QStringLiteral("Drafts")));
}

TEST_F(StoreViewOnDiskTest, CancelOnTheRealSheetEndsTheLoadOfAGeneratedLibraryWithoutAnAlert) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    const std::string library = tmp / "generated";
    const auto made = ts::runCommand(
        {"python3", std::string(BRINDLEMARK_SOURCE_TREE) + "/bench/applemail/generate_library.py", library, "400"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // Many more directories to report: 300 empty mailboxes beside the four.
    std::filesystem::path account;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(library) / "V10"))
        if (entry.path().filename() != "MailData") account = entry.path();
    for (int i = 0; i < 300; ++i)
        std::filesystem::create_directories(account / ("Box" + std::to_string(i) + ".mbox"));
    makeRoot();

    // The latch: the loading thread waits at its tenth report until released.
    std::atomic<int> reports{0};
    std::atomic<bool> held{false}, release{false};
    view().setLoadReportHook([&] {
        if (++reports == 10) {
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    chooseFolderInFreePanel(*root, QString::fromStdString(library));
    LoadingProgressController& loading = view().loadingProgressController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load(); }, 20000));
    // What was reported before the hold reaches the sheet without the worker's help.
    EXPECT_TRUE(QTest::qWaitFor([&] { return loading.filePath() == QString::fromStdString(library); }, 5000));
    EXPECT_FALSE(loading.progressMessage().isEmpty());
    saveScreenshot(&root->mainWindow(), QStringLiteral("store-view-while-loading"));
    saveScreenshot(loading.progressWindow(), QStringLiteral("store-view-loading-sheet"));

    QTest::mouseClick(loading.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(loading.cancelButton()->text(), QStringLiteral("Stopping…"));
    release = true;
    ASSERT_TRUE(waitForLoadEnd(view()));
    EXPECT_FALSE(loading.progressWindow()->isVisible());
    EXPECT_FALSE(alertShowing(*root));
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(view().sourceAssetStore(), nullptr);
    EXPECT_LT(reports.load(), 20);  // the walk stopped at the next directory

    // Chosen again, it loads in full; the sheet got far fewer deliveries than reports.
    view().setLoadReportHook([&] { ++reports; });
    reports = 0;
    chooseFolderInFreePanel(*root, QString::fromStdString(library));
    ASSERT_TRUE(waitForLoadEnd(view()));
    const auto rows = shown();
    for (const char* box : {"INBOX", "Sent", "Archive", "Work"}) {
        const auto found =
            std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return lastName(row.first) == box; });
        ASSERT_NE(found, rows.end()) << box;
        EXPECT_EQ(found->second, std::string(box) + " [100]");
    }
    EXPECT_GT(loading.deliveries(), 0u);
    EXPECT_EQ(rows.size(), 1 + 4 + 300u);
    EXPECT_GT(reports.load(), 600);
    EXPECT_LE(loading.deliveries() * 20, static_cast<quint64>(reports.load())) << loading.deliveries();
}

// A folder of many mailbox exports side by side takes seconds to read; all
// that while the sheet's message line names the mailbox being read, not only
// the chosen folder (the path line names that one).
TEST_F(StoreViewOnDiskTest, TheLoadingSheetNamesTheMailboxBeingReadWhileAFolderOfExportsLoads) {
    const std::string exports = tmp / "exports";
    std::set<QString> mailboxes;
    for (int i = 0; i < 8; ++i) {
        const std::string made = ts::makeMailboxExport(exports, "Box" + std::to_string(i) + ".mbox",
                                                       ts::mboxOf({"Subject: " + std::to_string(i) + "\n\nBody\n"}));
        mailboxes.insert(QString::fromStdString(made));
    }
    makeRoot();

    // The latch: the loading thread waits at its sixth report until released.
    std::atomic<int> reports{0};
    std::atomic<bool> held{false}, release{false};
    view().setLoadReportHook([&] {
        if (++reports == 6) {
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } releaseAtEnd{release};
    chooseFolderInFreePanel(*root, QString::fromStdString(exports));
    LoadingProgressController& loading = view().loadingProgressController();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load() || !view().folderLoading(); }, 20000));
    ASSERT_TRUE(held.load()) << "the load reported " << reports.load() << " times in all";

    // The real sheet's lines: the message line names a mailbox of the folder
    // (its whole path in the tooltip, its name at the end of the shown text).
    QLabel* message = loading.progressWindow()->findChild<QLabel*>(QStringLiteral("LoadingMessage"));
    QLabel* path = loading.progressWindow()->findChild<QLabel*>(QStringLiteral("LoadingPath"));
    ASSERT_TRUE(message && path);
    EXPECT_TRUE(loading.progressWindow()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return mailboxes.count(message->toolTip()) == 1; }, 5000))
        << message->toolTip().toStdString();
    EXPECT_TRUE(message->text().endsWith(QFileInfo(message->toolTip()).fileName())) << message->text().toStdString();
    EXPECT_EQ(path->toolTip(), QString::fromStdString(exports));

    release = true;
    ASSERT_TRUE(waitForLoadEnd(view()));
    EXPECT_EQ(shown().size(), mailboxes.size());
}

// Held in the first pass, the sheet names the chosen folder on its path line
// and a folder that only the first pass reads on its message line; Cancel or
// Escape ends the load at once: no further report (no directory read, no
// store populated), no store, no alert. Chosen again, the folder loads.
TEST_F(StoreViewOnDiskTest, CancelOrEscapeDuringTheFirstPassEndsTheLoadWithNoStoreAndNoAlert) {
    const std::string chosen = tmp / "chosen";
    const std::set<QString> chain = buildHiddenChain(chosen);
    makeRoot();
    LoadingProgressController& loading = view().loadingProgressController();

    enum Way { Button, Escape };
    for (Way way : {Button, Escape}) {
        SCOPED_TRACE(way == Button ? "the Cancel button" : "Escape");
        auto latch = std::make_shared<ReportLatch>(kHeldReport);
        view().setLoadReportHook(holdAt(latch));
        chooseFolderInFreePanel(*root, QString::fromStdString(chosen));
        ASSERT_TRUE(QTest::qWaitFor([&] { return latch->held.load() || !view().folderLoading(); }, 20000));
        ASSERT_TRUE(latch->held.load()) << "the load reported " << latch->reports.load() << " times in all";

        QDialog* sheet = loading.progressWindow();
        QLabel* message = sheet->findChild<QLabel*>(QStringLiteral("LoadingMessage"));
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return chain.count(message->toolTip()) == 1; }, 5000))
            << message->toolTip().toStdString();
        EXPECT_TRUE(message->text().endsWith(QFileInfo(message->toolTip()).fileName()));
        EXPECT_EQ(loading.filePath(), QString::fromStdString(chosen));
        if (way == Button) saveScreenshot(sheet, QStringLiteral("store-view-first-pass-sheet"));

        if (way == Button)
            QTest::mouseClick(loading.cancelButton(), Qt::LeftButton);
        else
            QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_TRUE(loading.cancel());
        EXPECT_EQ(loading.cancelButton()->text(), QStringLiteral("Stopping…"));
        latch->release = true;
        ASSERT_TRUE(waitForLoadEnd(view()));
        EXPECT_EQ(latch->reports.load(), latch->at) << "the load went on after the cancel";
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_FALSE(alertShowing(*root));
        EXPECT_TRUE(shown().empty());
        EXPECT_EQ(view().sourceAssetStore(), nullptr);
    }

    view().setLoadReportHook({});
    chooseFolderInFreePanel(*root, QString::fromStdString(chosen));
    ASSERT_TRUE(waitForLoadEnd(view()));
    EXPECT_FALSE(alertShowing(*root));
    EXPECT_EQ(shown(), (std::map<std::string, std::string>{{"Inbox", "Inbox"}}));
}

// Closing the window or Quit in the real menu bar while the first pass is
// held: the load is cancelled, the application says it is finishing, and it
// quits once the load has returned, with no store and no alert.
TEST_F(StoreViewOnDiskTest, CloseOrQuitDuringTheFirstPassQuitsOnceTheLoadHasReturned) {
    const std::string chosen = tmp / "chosen";
    const std::set<QString> chain = buildHiddenChain(chosen);
    for (const bool fromMenu : {false, true}) {
        SCOPED_TRACE(fromMenu ? "Quit in the menu bar" : "the window's close request");
        quitCalls = 0;
        makeRoot();
        auto latch = std::make_shared<ReportLatch>(kHeldReport);
        view().setLoadReportHook(holdAt(latch));
        chooseFolderInFreePanel(*root, QString::fromStdString(chosen));
        ASSERT_TRUE(QTest::qWaitFor([&] { return latch->held.load() || !view().folderLoading(); }, 20000));
        ASSERT_TRUE(latch->held.load());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return chain.count(view().loadingProgressController().progressMessage()) == 1; }, 5000));

        if (fromMenu)
            ASSERT_TRUE(chooseQuitFromMenuBar(&root->mainWindow()));
        else
            EXPECT_FALSE(requestCloseThroughWindowSystem(&root->mainWindow()));
        EXPECT_EQ(quitCalls, 0) << "the load is still running";
        QDialog* finishing = root->mainWindowController().finishingSheet();
        ASSERT_NE(finishing, nullptr);
        EXPECT_TRUE(finishing->isVisible());
        EXPECT_TRUE(root->workerRunner().isCancelRequested());

        latch->release = true;
        ASSERT_TRUE(QTest::qWaitFor([&] { return quitCalls == 1; }, 10000));
        EXPECT_EQ(latch->reports.load(), latch->at) << "the load went on after the cancel";
        EXPECT_EQ(view().sourceAssetStore(), nullptr);
        EXPECT_FALSE(alertShowing(*root));
        root.reset();
    }
}

// The chosen folder goes at the load's first report, before anything of it
// is read: the alert says that it does not exist, and nothing stays loaded
// (no empty tree that Convert would find nothing in).
TEST_F(StoreViewOnDiskTest, AFolderThatGoesWhileItLoadsIsSaidToBeMissingAndNothingStaysLoaded) {
    const std::string chosen = tmp / "going";
    ts::buildExportTree(chosen);
    makeRoot();
    const auto gone = std::make_shared<std::atomic<bool>>(false);
    view().setLoadReportHook([gone, chosen] {
        if (!gone->exchange(true)) std::filesystem::remove_all(chosen);
    });
    chooseFolderInFreePanel(*root, QString::fromStdString(chosen));
    ASSERT_TRUE(waitForLoadEnd(view()));
    ASSERT_TRUE(gone->load());
    QMessageBox* alert = waitForAlert(&root->mainWindow());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Error occurred while loading your email data."));
    const QString text = alert->informativeText();
    EXPECT_TRUE(text.contains(QString::fromStdString(chosen) + QStringLiteral("\ndoes not exist."))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("permission"), Qt::CaseInsensitive)) << text.toStdString();
    QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(view().sourceAssetStore(), nullptr);
    view().setLoadReportHook({});
}
