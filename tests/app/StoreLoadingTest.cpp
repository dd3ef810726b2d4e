// Loading a source in the store view over scripted stores: the outcome of
// each kind of load (tree, alert, busy state, store kind, store kept or
// dropped), the path already loaded, Cancel on the real sheet before the first
// directory, no second load while one runs, and the loading presenter. The
// cause a load alert names, at real folders, the permission really refused.

#include "app/platform/Sheet.h"
#include "app/state/AppStateData.h"
#include "app/store/LoadingProgress.h"
#include "app/store/StoreContentViewController.h"
#include "app/tree/FolderViewController.h"
#include "app/window/MainWindowController.h"
#include "app/workers/WorkerRunner.h"
#include "tests/app/support/AppHarness.h"
#include "tests/app/support/StoreViewHelpers.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/Unprivileged.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <boost/filesystem.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace brindlemark::app;
using namespace brindlemark::apptest;
using brindlemark::testsupport::ScriptedStore;
namespace fs = boost::filesystem;
namespace qm = QuorvelMIMEEngineCommon;
namespace ts = brindlemark::testsupport;

namespace {

// A source store whose populate is scripted: its result or an exception, an
// optional wait inside (the first directory not yet read), and a tree with or
// without a mailbox. It counts closeStore and runs a check at it.
class ScriptedSource : public ScriptedStore {
public:
    ScriptedSource(std::string path, int32_t kind) : ScriptedStore(std::move(path), L"Apple Mail Database", kind) {}

    int32_t populate(const std::shared_ptr<qm::IProgressPresenter>& presenter,
                     const std::shared_ptr<qm::ICancelable>& cancel, const std::shared_ptr<void>& reserved,
                     bool createRoot, bool recurse) override {
        ScriptedStore::populate(presenter, cancel, reserved, createRoot, recurse);
        root()->setItemCount(-1);  // a container, as a real store's root
        if (presenter) presenter->setFilePath(L"/scripted");
        while (hold.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (cancel && cancel->isCancelled()) return qm::PopulateCancelled;  // at the first directory
        if (throwInPopulate) throw std::runtime_error("scripted populate error");
        if (withMailbox) {
            root()->addChild(L"Inbox")->setItemCount(2);
        } else {
            root()->addChild(L"Group", qm::FolderTypeGeneric)->setItemCount(-1);
        }
        return result;
    }

    void closeStore(const std::shared_ptr<qm::IProgressPresenter>& presenter,
                    const std::shared_ptr<void>& reserved) override {
        ++closeCalls;
        if (atClose) atClose();
        ScriptedStore::closeStore(presenter, reserved);
    }

    int32_t result = qm::PopulateOk;
    bool throwInPopulate = false;
    bool withMailbox = true;
    std::atomic<bool> hold{false};
    std::atomic<int> closeCalls{0};
    std::function<void()> atClose;
};

// Makes the scripted source for each path asked (or throws), counting the calls.
struct ScriptedMaker {
    std::map<std::string, std::shared_ptr<ScriptedSource>> sources;
    bool throws = false;
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    std::shared_ptr<ScriptedSource> add(const std::string& path, int32_t kind = qm::StoreKindAppleMailLibrary) {
        return sources[path] = std::make_shared<ScriptedSource>(path, kind);
    }
    qm::MailSourceStoreMaker maker() {
        return [this](const std::string& path) -> qm::MailSourceChoice {
            ++*calls;
            if (throws) throw std::runtime_error("scripted maker error");
            return {qm::MailSourceUnknown, sources.at(path)};
        };
    }
};

class StoreLoadingTest : public AppTest {
protected:
    StoreContentViewController& view() { return root->storeContentViewController(); }
    QStringList rows() { return treeRows(*view().folderViewController()->model()); }
    qint64 sourceFormat() { return root->state().integer(QString::fromLatin1(AppStateKeys::SourceFormatKey)); }
    void closeAlert() {
        QMessageBox* alert = waitForAlert(&root->mainWindow());
        ASSERT_NE(alert, nullptr);
        QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
    }
};

}  // namespace

TEST_F(StoreLoadingTest, EachOutcomeOfALoadLeavesTheTreeTheAlertTheStoreKindAndTheStoreAsAUserExpects) {
    const struct {
        const char* name;
        bool makerThrows, populateThrows, withMailbox;
        int32_t result, kind;
        const char* alert;  // nullptr: none
        bool kept;
        int closeCalls;
        QStringList rows;
        qint64 sourceFormat;  // the earlier load's store kind is 1
        bool hideIgnoreEmpty;
    } cases[] = {
        {"loaded library", false, false, true, qm::PopulateOk, 0, nullptr, true, 0, {"Root", "  Inbox [2]"}, 0, false},
        {"loaded exports", false, false, true, qm::PopulateOk, 1, nullptr, true, 0, {"Root", "  Inbox [2]"}, 1, true},
        {"cancelled", false, false, true, qm::PopulateCancelled, 0, nullptr, false, 1, {}, 0, false},
        {"failed",
         false,
         false,
         true,
         qm::PopulateFailed,
         0,
         "Error occurred while loading your email data.",
         false,
         1,
         {},
         0,
         false},
        {"populate throws",
         false,
         true,
         true,
         qm::PopulateOk,
         0,
         "Error occurred while loading your email data.",
         false,
         1,
         {},
         0,
         false},
        {"maker throws",
         true,
         false,
         true,
         qm::PopulateOk,
         0,
         "Error occurred while loading your email data.",
         false,
         0,
         {},
         1,
         true},
        {"no mailbox found",
         false,
         false,
         false,
         qm::PopulateOk,
         0,
         "No mailbox was found in the chosen folder.",
         false,
         1,
         {},
         0,
         false},
    };
    makeRoot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMaker maker;
        // An earlier load, of a folder of exports, whose tree and store go
        // when the new load starts: the tree first.
        const std::string earlierPath = std::string("/earlier/") + c.name;
        auto earlier = maker.add(earlierPath, qm::StoreKindAppleMailMailbox);
        bool treeGoneAtClose = false;
        earlier->atClose = [&] {
            treeGoneAtClose = !view().rootNode() && !view().folderViewController()->rootNode() && rows().isEmpty();
        };
        auto source = maker.add("/case", c.kind);
        source->result = c.result;
        source->throwInPopulate = c.populateThrows;
        source->withMailbox = c.withMailbox;
        view().setStoreMaker(maker.maker());

        view().loadStore(QString::fromStdString(earlierPath));
        ASSERT_TRUE(waitForLoadEnd(view()));
        ASSERT_EQ(rows(), (QStringList{"Root", "  Inbox [2]"}));
        ASSERT_EQ(sourceFormat(), 1);

        maker.throws = c.makerThrows;
        view().loadStore(QStringLiteral("/case"));
        EXPECT_TRUE(view().folderLoading());
        ASSERT_TRUE(waitForLoadEnd(view()));

        EXPECT_EQ(earlier->closeCalls.load(), 1);
        EXPECT_TRUE(treeGoneAtClose);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_FALSE(view().folderLoading());
        EXPECT_TRUE(view().busyIndicator()->isHidden());
        EXPECT_FALSE(view().loadingProgressController().progressWindow()->isVisible());
        EXPECT_EQ(sourceFormat(), c.sourceFormat);
        EXPECT_EQ(view().hideIgnoreEmptyFolders(), c.hideIgnoreEmpty);
        EXPECT_EQ(view().ignoreEmptyFoldersBox()->isHidden(), c.hideIgnoreEmpty);
        EXPECT_EQ(view().sourceAssetStore() == source, c.kept);
        EXPECT_EQ(view().sourceAssetStore() != nullptr, c.kept);
        EXPECT_EQ(source->closeCalls.load(), c.closeCalls);
        EXPECT_EQ(view().getSelectedItems().size(), c.kept ? 2u : 0u);
        if (c.alert) {
            QMessageBox* alert = waitForAlert(&root->mainWindow());
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->text(), QString::fromLatin1(c.alert));
            EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("/case")));
            ASSERT_EQ(alert->buttons().size(), 1);
            EXPECT_EQ(alert->buttons().front()->text(), QStringLiteral("Ok"));
            if (c.result == qm::PopulateFailed || c.populateThrows || c.makerThrows) {
                // "/case" is nowhere on disk: the alert says so, and does not
                // guess at permission.
                EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("/case\ndoes not exist.")));
                EXPECT_FALSE(alert->informativeText().contains(QStringLiteral("permission")));
            }
            QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
        } else {
            EXPECT_FALSE(alertShowing(*root));
        }
        // Not loaded, the same path loads again when chosen again.
        if (!c.kept) {
            const int calls = maker.calls->load();
            maker.throws = false;
            source->result = qm::PopulateOk;
            source->throwInPopulate = false;
            source->withMailbox = true;
            view().loadStore(QStringLiteral("/case"));
            ASSERT_TRUE(waitForLoadEnd(view()));
            EXPECT_EQ(maker.calls->load(), calls + 1);
            EXPECT_EQ(rows(), (QStringList{"Root", "  Inbox [2]"}));
        }
        view().setStoreMaker({});  // the maker goes with this case
    }
}

TEST_F(StoreLoadingTest, LoadingThePathAlreadyLoadedDoesNothingAndKeepsTheTicks) {
    makeRoot();
    ScriptedMaker maker;
    auto source = maker.add("/source/Library/Mail");
    view().setStoreMaker(maker.maker());
    view().loadStore(QStringLiteral("/source/Library/Mail"));
    ASSERT_TRUE(waitForLoadEnd(view()));
    ASSERT_EQ(view().getSelectedItems().size(), 2u);
    const TreeNodePtr tree = view().rootNode();
    view().folderViewController()->clickCheckBox(tree->childAtIndex(0)->childAtIndex(0), false, Qt::NoModifier);

    // Compared element by element: a repeated separator is the same path.
    for (const char* again : {"/source/Library/Mail", "/source//Library/Mail"}) {
        view().loadStore(QString::fromLatin1(again));
        EXPECT_FALSE(view().folderLoading());
        EXPECT_FALSE(view().loadingProgressController().progressWindow()->isVisible());
        EXPECT_EQ(maker.calls->load(), 1);
        EXPECT_EQ(view().rootNode(), tree);
        EXPECT_EQ(view().getSelectedItems().size(), 1u);
        EXPECT_EQ(source->closeCalls.load(), 0);
    }
}

TEST_F(StoreLoadingTest, CancelBeforeTheFirstDirectoryDropsTheStoreWithoutAnAlertWhicheverWayItIsPressed) {
    enum Way { Button, Escape, CloseButton };
    makeRoot();
    for (Way way : {Button, Escape, CloseButton}) {
        SCOPED_TRACE(way);
        ScriptedMaker maker;
        auto source = maker.add("/large");
        maker.add("/other");
        source->hold = true;
        view().setStoreMaker(maker.maker());
        view().loadStore(QStringLiteral("/large"));

        LoadingProgressController& loading = view().loadingProgressController();
        QDialog* sheet = loading.progressWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible() && loading.filePath() == "/scripted"; }, 5000));
        EXPECT_TRUE(isSheetUpOn(sheet, &root->mainWindow()));
        EXPECT_TRUE(view().folderLoading());
        EXPECT_FALSE(view().busyIndicator()->isHidden());
        EXPECT_FALSE(loading.cancel());

        // No second load while one runs.
        view().loadStore(QStringLiteral("/other"));
        EXPECT_EQ(maker.calls->load(), 1);

        switch (way) {
        case Button:
            QTest::mouseClick(loading.cancelButton(), Qt::LeftButton);
            break;
        case Escape:
            QTest::keyClick(sheet, Qt::Key_Escape);
            break;
        case CloseButton:
            sheet->close();
            break;
        }
        // The sheet stays up and shows that the load is stopping.
        EXPECT_TRUE(loading.cancel());
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(loading.cancelButton()->text(), QStringLiteral("Stopping…"));
        EXPECT_FALSE(loading.cancelButton()->isEnabled());

        source->hold = false;
        ASSERT_TRUE(waitForLoadEnd(view()));
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_FALSE(alertShowing(*root));
        EXPECT_TRUE(rows().isEmpty());
        EXPECT_EQ(view().sourceAssetStore(), nullptr);
        EXPECT_EQ(source->closeCalls.load(), 1);
        EXPECT_TRUE(view().getSelectedItems().empty());
        // With no tree, the ignore-empty option changes nothing but itself.
        view().setIgnoreEmptyFolders(true);
        view().setIgnoreEmptyFolders(false);
        EXPECT_TRUE(rows().isEmpty());
        EXPECT_FALSE(view().ignoreEmptyFoldersBox()->isChecked());

        // The next load starts with Cancel not pressed.
        view().loadStore(QStringLiteral("/other"));
        EXPECT_FALSE(loading.cancel());
        EXPECT_EQ(loading.cancelButton()->text(), QStringLiteral("Cancel"));
        ASSERT_TRUE(waitForLoadEnd(view()));
        EXPECT_EQ(rows(), (QStringList{"Root", "  Inbox [2]"}));
        view().setStoreMaker({});
        view().loadStore(QStringLiteral("/nothing/at/all"));  // back to no source
        ASSERT_TRUE(waitForLoadEnd(view()));
        closeAlert();
    }
}

TEST_F(StoreLoadingTest, CloseOrQuitWhileTheLoadingSheetIsUpStopsTheLoadAndQuitsWhenItHasReturned) {
    for (const bool fromMenu : {false, true}) {
        SCOPED_TRACE(fromMenu ? "Quit in the menu bar" : "the window's close request");
        quitCalls = 0;
        makeRoot();
        ScriptedMaker maker;
        auto source = maker.add("/large");
        source->hold = true;
        // The load goes on whatever assertion fails.
        const std::shared_ptr<void> releaseAtEnd(nullptr, [source](void*) { source->hold = false; });
        view().setStoreMaker(maker.maker());
        view().loadStore(QStringLiteral("/large"));
        QDialog* sheet = view().loadingProgressController().progressWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, 5000));

        if (fromMenu)
            ASSERT_TRUE(chooseQuitFromMenuBar(&root->mainWindow()));
        else
            EXPECT_FALSE(requestCloseThroughWindowSystem(&root->mainWindow()));
        EXPECT_EQ(quitCalls, 0) << "the load is still running";
        QDialog* finishing = root->mainWindowController().finishingSheet();
        ASSERT_NE(finishing, nullptr);
        EXPECT_TRUE(finishing->isVisible());
        EXPECT_TRUE(root->workerRunner().isCancelRequested());
        // The loading sheet behind says the load is stopping, as after its own Cancel.
        LoadingProgressController& loading = view().loadingProgressController();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(loading.cancel());
        EXPECT_EQ(loading.cancelButton()->text(), QStringLiteral("Stopping…"));
        EXPECT_FALSE(loading.cancelButton()->isEnabled());

        source->hold = false;
        ASSERT_TRUE(QTest::qWaitFor([&] { return quitCalls == 1; }, 10000));
        EXPECT_EQ(view().sourceAssetStore(), nullptr);
        EXPECT_EQ(source->closeCalls.load(), 1);
        EXPECT_FALSE(alertShowing(*root));
        root.reset();
    }
}

TEST_F(StoreLoadingTest, ThePresenterShowsTheLabelAndMessageOnTheMessageLineAndThePathOnThePathLine) {
    QWidget window;
    window.show();
    LoadingProgressController loading;
    const std::wstring text = L"<b>Boîte</b> \U0001F4E7";
    const QString shown = QString::fromStdWString(text);
    const struct {
        const char* operation;
        std::function<void(qm::IProgressPresenter&)> call;
        QString message, path;
    } cases[] = {
        {"setCurrentLabel", [&](qm::IProgressPresenter& p) { p.setCurrentLabel(text); }, shown, {}},
        {"setMessage", [&](qm::IProgressPresenter& p) { p.setMessage(text); }, shown, {}},
        {"setFilePath", [&](qm::IProgressPresenter& p) { p.setFilePath(text); }, {}, shown},
        {"setOverallLabel", [&](qm::IProgressPresenter& p) { p.setOverallLabel(text); }, {}, {}},
        {"totals and advance",
         [](qm::IProgressPresenter& p) {
             p.setCurrentTotal(5);
             p.setOverallTotal(9);
             p.advance(3);
         },
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        loading.beginProgress(&window);
        c.call(*loading.makePresenter());
        loading.endProgress();
        EXPECT_EQ(loading.progressMessage(), c.message);
        EXPECT_EQ(loading.filePath(), c.path);
    }
    for (QLabel* label : loading.progressWindow()->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

TEST_F(StoreLoadingTest, AStoreShownDuringALoadStaysAndTheLoadsStoreIsDropped) {
    makeRoot();
    ScriptedMaker maker;
    auto loading = maker.add("/loading");
    loading->hold = true;
    view().setStoreMaker(maker.maker());
    view().loadStore(QStringLiteral("/loading"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return loading->closeCalls == 0 && maker.calls->load() == 1; }, 5000));

    auto shown = ScriptedStore::create(L"Shown", "/shown");
    shown->populate(nullptr, nullptr, nullptr, false, true);
    shown->root()->setItemCount(-1);
    shown->root()->addChild(L"Kept")->setItemCount(3);
    view().showStore(shown);
    EXPECT_EQ(rows(), (QStringList{"Root", "  Kept [3]"}));
    EXPECT_TRUE(view().folderLoading());  // still no second load until this one has returned

    loading->hold = false;
    ASSERT_TRUE(waitForLoadEnd(view()));
    EXPECT_FALSE(alertShowing(*root));
    EXPECT_EQ(rows(), (QStringList{"Root", "  Kept [3]"}));
    EXPECT_EQ(view().sourceAssetStore(), shown);
    EXPECT_EQ(loading->closeCalls.load(), 1);
    EXPECT_FALSE(view().loadingProgressController().progressWindow()->isVisible());
    view().setStoreMaker({});
}

TEST_F(StoreLoadingTest, ALoadAlertNamesTheCauseMetAndGuessesAtPermissionOnlyWhereItWasRefused) {
    // A failed load gives no reason: its alert says what is found at the
    // chosen folder then. So does a load whose chosen folder itself could not
    // be listed (the engine notes it on the store's root): the folder was
    // refused between its choice and its reading, and nothing stays loaded,
    // also when it opens again by the time the load returns (the alert then
    // names the cause met while it loaded).
    // A folder the engine could not list below the chosen one is named with
    // the system's reason, and the tree stays. When the suite runs as root,
    // the loads run as an unprivileged user (tests/support/Unprivileged.h).
    const QString loadFailed = QStringLiteral("Error occurred while loading your email data.");
    const QString notRead = QStringLiteral("Some folders of your email data could not be read.");
    enum class How {
        FailingLoad,          // the scripted load makes no store
        FreePanel,            // chosen in the free panel and loaded
        RefusedWhileLoading,  // chosen in the free panel, refused at the load's first report
        RefusedThenGiven,     // the same, and open again when the load has returned
    };
    const struct {
        const char* label;
        const char* chosen;  // below the fixture directory
        How how;
        QString title;
        const char* said;  // in the alert's text, %1 the chosen path
        bool permissionGuessed;
    } cases[] = {
        {"a failed load, nothing at the folder", "gone", How::FailingLoad, loadFailed,
         "The folder\n%1\ndoes not exist.", false},
        {"a failed load, the folder refused", "refused", How::FailingLoad, loadFailed,
         "%1\ncould not be read (Permission denied). A likely cause is that Brindlemark lacks permission", true},
        {"a failed load, a file", "file", How::FailingLoad, loadFailed, "%1\ncould not be read (Not a directory).",
         false},
        {"a failed load, the folder can be opened", "open", How::FailingLoad, loadFailed,
         "%1\ncould not be read, although the folder itself can be opened.", false},
        {"the folder refused, chosen in the free panel", "refused", How::FreePanel, loadFailed,
         "%1\ncould not be read (Permission denied). A likely cause is that Brindlemark lacks permission", true},
        {"a folder below the chosen one refused, chosen and loaded", "holding", How::FreePanel, notRead,
         "%1/refused (Permission denied)\n\nThe mail in them will not be exported, and the report of an export "
         "names them. A likely cause is that Brindlemark lacks permission to read them",
         true},
        {"the folder refused while it loads", "refusing", How::RefusedWhileLoading, loadFailed,
         "%1\ncould not be read (Permission denied). A likely cause is that Brindlemark lacks permission", true},
        {"the folder refused while it loads, open again when it has loaded", "given", How::RefusedThenGiven, loadFailed,
         "%1\ncould not be read (Permission denied). A likely cause is that Brindlemark lacks permission", true},
    };
    const auto step = [&](const fs::path& dir) {
        makeRoot();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.label);
            const fs::path chosenPath = dir / c.chosen;
            const QString chosen = QString::fromStdString(chosenPath.string());
            if (c.how == How::FailingLoad) {
                view().setStoreMaker([](const std::string&) { return qm::MailSourceChoice{}; });
                view().loadStore(chosen);
            } else {
                view().setStoreMaker({});
                const auto refused = std::make_shared<std::atomic<bool>>(false);
                if (c.how != How::FreePanel) {
                    // The free panel took it readable; its first report comes
                    // before anything of it is read.
                    view().setLoadReportHook([refused, chosenPath] {
                        if (!refused->exchange(true)) fs::permissions(chosenPath, fs::no_perms);
                    });
                }
                if (c.how == How::RefusedThenGiven) {
                    // Before the view takes the load's outcome.
                    QObject::connect(
                        &root->workerRunner(), &WorkerRunner::finished, &root->workerRunner(),
                        [chosenPath] { fs::permissions(chosenPath, fs::owner_all); }, Qt::SingleShotConnection);
                }
                chooseFolderInFreePanel(*root, chosen);
                ASSERT_TRUE(waitForLoadEnd(view()));
                view().setLoadReportHook({});
                EXPECT_EQ(refused->load(), c.how != How::FreePanel);
            }
            ASSERT_TRUE(waitForLoadEnd(view()));
            QMessageBox* alert = waitForAlert(&root->mainWindow());
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->text(), c.title);
            const QString text = alert->informativeText();
            EXPECT_TRUE(text.contains(QString::fromLatin1(c.said).arg(chosen))) << text.toStdString();
            EXPECT_EQ(text.contains(QStringLiteral("permission"), Qt::CaseInsensitive), c.permissionGuessed)
                << text.toStdString();
            QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
            // A failed load leaves nothing loaded (no empty tree that Convert
            // would find nothing in); a load that read the chosen folder keeps its tree.
            EXPECT_EQ(view().sourceAssetStore() == nullptr, c.title == loadFailed);
            EXPECT_EQ(rows().isEmpty(), c.title == loadFailed);
        }
        view().setStoreMaker({});
    };
    if (ts::ranAsUnprivilegedStep(step)) return;
    const fs::path sources = tmp.path() / "sources";
    fs::create_directories(sources / "refused");
    fs::create_directories(sources / "open");
    ts::buildExportTree((sources / "holding").string());
    fs::create_directories(sources / "holding" / "refused");
    fs::permissions(sources / "holding" / "refused", fs::no_perms);
    // The step's user owns the folder it refuses while it loads.
    for (const char* refusedWhileLoading : {"refusing", "given"}) {
        ts::buildExportTree((sources / refusedWhileLoading).string());
        ts::handToUnprivilegedUser(sources / refusedWhileLoading);
    }
    ts::writeFile((sources / "file").string(), "not a folder\n");
    fs::permissions(sources / "refused", fs::no_perms);
    if (ts::runUnprivileged(sources, step) == ts::UnprivilegedRun::Impossible)
        GTEST_SKIP() << "root without setpriv: no permission can be refused";
}
