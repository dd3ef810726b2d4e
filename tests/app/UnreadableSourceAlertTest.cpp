// A load of which something could not be read, in the real window over
// scripted stores: one alert names each unreadable path with its reason, in
// tree order (a list of thousands bounded), and guesses at permission only
// for reasons that say it was refused; the tree stays loaded whole, also when
// it holds no mailbox; a store read whole shows no alert.

#include "app/state/AppStateData.h"
#include "app/store/StoreContentViewController.h"
#include "app/tree/FolderViewController.h"
#include "engine/model/ExportSummary.h"
#include "tests/app/support/AppHarness.h"
#include "tests/app/support/ExportHarness.h"
#include "tests/app/support/StoreViewHelpers.h"
#include "tests/support/EngineDoubles.h"

#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

using namespace brindlemark::app;
using namespace brindlemark::apptest;
using brindlemark::testsupport::ScriptedFolder;
using brindlemark::testsupport::ScriptedStore;
namespace qm = QuorvelMIMEEngineCommon;

namespace {

using Grow = std::function<void(const std::shared_ptr<ScriptedFolder>& root)>;

// A source whose populate grows the tree the test gives, notes and all,
// below a container root as a real store's.
class GrownSource : public ScriptedStore {
public:
    GrownSource(std::string path, Grow grow)
        : ScriptedStore(std::move(path), L"Apple Mail Database", qm::StoreKindAppleMailLibrary),
          m_grow(std::move(grow)) {}

    int32_t populate(const std::shared_ptr<qm::IProgressPresenter>& presenter,
                     const std::shared_ptr<qm::ICancelable>& cancel, const std::shared_ptr<void>& reserved,
                     bool createRoot, bool recurse) override {
        ScriptedStore::populate(presenter, cancel, reserved, createRoot, recurse);
        root()->setItemCount(-1);
        m_grow(root());
        return qm::PopulateOk;
    }

private:
    Grow m_grow;
};

std::shared_ptr<ScriptedFolder> addFolder(const std::shared_ptr<ScriptedFolder>& parent, const wchar_t* name,
                                          int64_t count) {
    const auto folder = parent->addChild(name, count < 0 ? qm::FolderTypeGeneric : qm::FolderTypeMail);
    folder->setItemCount(count);
    return folder;
}

// Many boxes of one container that could not be read, named "/src/Many/Box N".
std::string manyBox(int n) { return "/src/Many/Box " + std::to_string(n); }
constexpr int kMany = 5000;

class UnreadableSourceAlertTest : public AppTest {
protected:
    StoreContentViewController& view() { return root->storeContentViewController(); }
    // The source the next load makes: "/case<index>", whose load grows the tree.
    std::shared_ptr<GrownSource> grownSource(int index, Grow grow) {
        const auto source = std::make_shared<GrownSource>("/case" + std::to_string(index), std::move(grow));
        view().setStoreMaker([source](const std::string&) -> qm::MailSourceChoice {
            return {qm::MailSourceUnknown, source};
        });
        return source;
    }
    int alertsShowing() {
        int shown = 0;
        for (QMessageBox* box : root->mainWindow().findChildren<QMessageBox*>(QStringLiteral("AlertSheet")))
            shown += box->isVisible();
        return shown;
    }
};

}  // namespace

TEST_F(UnreadableSourceAlertTest, ALoadWithUnreadableFoldersSaysWhichAndKeepsTheWholeTree) {
    QStringList many;
    for (int n = 1; n <= 30; ++n)
        many << QString::fromStdString(manyBox(n)) + QStringLiteral(" (Permission denied)");
    many << QStringLiteral("and %1 more.").arg(kMany - 30);
    const QString refusedAll =
        QStringLiteral("A likely cause is that Brindlemark lacks permission to read them; check that you can open them.");
    const struct {
        const char* name;
        Grow grow;
        QStringList rows;
        QStringList listed;  // the alert's list, in order; empty: no alert
        QString guess;       // what the alert says of permission; empty: nothing
    } cases[] = {
        {"noted folders beside mailboxes, at several depths",
         [](const auto& root) {
             addFolder(root, L"Inbox", 2)->noteUnreadable({"/src/Inbox/Sub", "Permission denied"});
             const auto archive = addFolder(root, L"Archive", -1);
             archive->noteUnreadable({"/src/Archive/Old", "Permission denied"});
             addFolder(archive, L"2019", 1)->noteUnreadable({"/src/Archive/2019/Q1", "Input/output error"});
             addFolder(root, L"Sent", 1);
         },
         {"Root", "  Inbox [2]", "  Archive", "    2019 [1]", "  Sent [1]"},
         {"/src/Inbox/Sub (Permission denied)", "/src/Archive/Old (Permission denied)",
          "/src/Archive/2019/Q1 (Input/output error)"},
         QStringLiteral("A likely cause for those marked \"Permission denied\" is that Brindlemark lacks permission "
                        "to read them; check that you can open them.")},
        {"only an unreadable account: no mailbox",
         [](const auto& root) {
             addFolder(root, L"Account", -1)->noteUnreadable({"/src/Account", "Permission denied"});
         },
         {"Root", "  Account"},
         {"/src/Account (Permission denied)"},
         refusedAll},
        {"thousands noted",
         [](const auto& root) {
             addFolder(root, L"Inbox", 2);
             const auto container = addFolder(root, L"Many", -1);
             for (int n = 1; n <= kMany; ++n)
                 container->noteUnreadable({manyBox(n), "Permission denied"});
         },
         {"Root", "  Inbox [2]", "  Many"},
         many,
         refusedAll},
        {"only reasons other than permission",
         [](const auto& root) {
             addFolder(root, L"Inbox", 2)->noteUnreadable({"/src/Inbox/Sub", "Input/output error"});
             addFolder(root, L"Old", -1)->noteUnreadable({"/src/Old/Gone", "No such file or directory"});
         },
         {"Root", "  Inbox [2]", "  Old"},
         {"/src/Inbox/Sub (Input/output error)", "/src/Old/Gone (No such file or directory)"},
         {}},
        {"read whole", [](const auto& root) { addFolder(root, L"Inbox", 2); }, {"Root", "  Inbox [2]"}, {}, {}},
    };
    makeRoot();
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = grownSource(index++, c.grow);
        const std::string path = source->path();
        view().loadStore(QString::fromStdString(path));
        ASSERT_TRUE(waitForLoadEnd(view()));

        EXPECT_EQ(treeRows(*view().folderViewController()->model()), c.rows);
        EXPECT_EQ(view().sourceAssetStore(), source);
        EXPECT_EQ(view().getSelectedItems().size(), static_cast<std::size_t>(c.rows.size()));
        if (c.listed.isEmpty()) {
            EXPECT_FALSE(alertShowing(*root));
            continue;
        }
        QMessageBox* alert = waitForAlert(&root->mainWindow());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alertsShowing(), 1);
        EXPECT_EQ(alert->text(), QStringLiteral("Some folders of your email data could not be read."));
        const QString text = alert->informativeText();
        EXPECT_TRUE(text.contains(QString::fromStdString(path) + QStringLiteral("\n\n") + c.listed.join('\n') +
                                  QStringLiteral("\n\n")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("will not be exported")));
        EXPECT_TRUE(text.contains(QStringLiteral("report")));
        if (c.guess.isEmpty()) {
            EXPECT_FALSE(text.contains(QStringLiteral("permission"), Qt::CaseInsensitive)) << text.toStdString();
        } else {
            EXPECT_TRUE(text.endsWith(QLatin1Char(' ') + c.guess)) << text.toStdString();
        }
        if (index == 1) saveScreenshot(alert, QStringLiteral("unreadable-folders-alert"));
        QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
        EXPECT_FALSE(alertShowing(*root));
        EXPECT_EQ(treeRows(*view().folderViewController()->model()), c.rows) << "the tree stays after the alert";
    }
    view().setStoreMaker({});
}

// A tree that holds no mailbox but what its load could not read (an account,
// the version directory the library is read from, noted on the root): Convert
// exports it as the alert says, and the report and the log name each part,
// the export completed with errors. A tree of containers with nothing noted
// still only alerts (ExportWorkflowTest).
TEST_F(UnreadableSourceAlertTest, ConvertOnATreeWithoutMailboxesNamesWhatCouldNotBeRead) {
    const struct {
        const char* name;
        Grow grow;
        const char* named;
    } cases[] = {
        {"an account",
         [](const auto& root) {
             addFolder(root, L"Account", -1)->noteUnreadable({"/src/Account", "Permission denied"});
         },
         "/src/Account (Permission denied)"},
        {"the root", [](const auto& root) { root->noteUnreadable({"/src/V10", "Permission denied"}); },
         "/src/V10 (Permission denied)"},
    };
    makeRoot();
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadSource(*root, QString::fromStdString(grownSource(index++, c.grow)->path()));
        QMessageBox* alert = waitForAlert(&root->mainWindow());
        ASSERT_NE(alert, nullptr);
        QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);

        exportAsMbox(*root, makeFolder(QStringLiteral("out%1").arg(index)));
        EXPECT_EQ(root->state().integer(QString::fromLatin1(AppStateKeys::ExportResult)), qm::ExportCompletedWithErrors);
        const QString named = QString::fromLatin1(c.named);
        EXPECT_TRUE(root->state().string(QString::fromLatin1(AppStateKeys::BriefReportPath)).contains(named));
        QFile log(root->state().string(QString::fromLatin1(AppStateKeys::LogReportPath)));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(named));
    }
    view().setStoreMaker({});
}
