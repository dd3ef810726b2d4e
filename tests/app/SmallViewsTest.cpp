#include "app/selection/OpenDatabaseWindowController.h"
#include "app/views/MailDBViewDnD.h"
#include "app/views/RatingToTextTransformer.h"
#include "app/views/URLImageView.h"
#include "app/state/AppStateData.h"
#include "app/store/StoreContentViewController.h"
#include "tests/app/support/AppHarness.h"
#include "tests/app/support/StoreViewHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace brindlemark::app;
using namespace brindlemark::apptest;

class DropTargetTest : public AppTest {};

// One local path is taken, whatever lies there: a folder is loaded, and
// what cannot be loaded is said as for a folder chosen in the free panel
// (SourceSelectionTest words it). Several items and remote addresses are
// refused as they enter.
TEST_F(DropTargetTest, OneLocalPathIsTakenAndLoadedWhenItIsAFolderElseSaid) {
    ApplicationRoot& app = makeRoot();
    QSignalSpy loads(&app.storeContentViewController(), &StoreContentViewController::loadRequested);
    const QString folder = makeFolder(QStringLiteral("Dropped Mail"));
    const QString other = makeFolder(QStringLiteral("Other"));
    const QString vanishing = makeFolder(QStringLiteral("Vanishing"));
    const QString file = QString::fromStdString(tmp / "message.eml");
    QFile(file).open(QIODevice::WriteOnly);
    const char* const loadFailed = "Error occurred while loading your email data.";

    const struct {
        const char* name;
        QList<QUrl> urls;
        std::function<void()> beforeDrop;
        bool taken;  // offered the copy action and dropped
        bool loaded;
        const char* said;  // the alert the drop ends with, if any
    } cases[] = {
        // The chosen folder is empty, which its load says.
        {"one folder", {QUrl::fromLocalFile(folder)}, {}, true, true, "No mailbox was found in the chosen folder."},
        {"a file", {QUrl::fromLocalFile(file)}, {}, true, false, loadFailed},
        {"a folder that vanishes before the drop",
         {QUrl::fromLocalFile(vanishing)},
         [&] { QDir(vanishing).removeRecursively(); },
         true,
         false,
         loadFailed},
        {"a path gone before the drag",
         {QUrl::fromLocalFile(QString::fromStdString(tmp / "gone"))},
         {},
         true,
         false,
         loadFailed},
        {"two folders", {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(other)}, {}, false, false, nullptr},
        {"a remote address", {QUrl(QStringLiteral("https://example.org/Mail"))}, {}, false, false, nullptr},
        {"nothing", {}, {}, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loads.clear();
        app.state().setString(AppStateKeys::MailFolderPath, QStringLiteral("/earlier/choice"));
        const DropOutcome outcome = dragAndDrop(&app.dropTarget(), c.urls, c.beforeDrop);
        EXPECT_EQ(outcome.enterAccepted, c.taken);
        EXPECT_EQ(outcome.offered, c.taken ? Qt::CopyAction : Qt::IgnoreAction);
        EXPECT_EQ(outcome.dropAccepted, c.taken);
        ASSERT_EQ(loads.size(), c.loaded ? 1 : 0);
        if (c.loaded) {
            EXPECT_EQ(loads.front().front().toString(), folder);
        }
        EXPECT_EQ(app.state().string(AppStateKeys::MailFolderPath),
                  c.loaded ? folder : QStringLiteral("/earlier/choice"));
        if (c.said) {
            QMessageBox* alert = waitForAlert(&app.mainWindow());
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->text(), QString::fromUtf8(c.said));
            QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
        }
        EXPECT_FALSE(alertShowing(app));
    }
    // Taken as from the free panel: it is that panel's last folder now.
    EXPECT_EQ(app.openDatabaseWindowController().lastFreeFolder(), folder);
}

TEST(DropTargetWithoutHandlerTest, ADropWithNoHandlerDoesNothing) {
    MailDBViewDnD view;
    view.resize(100, 100);
    const DropOutcome outcome = dragAndDrop(&view, {QUrl::fromLocalFile(QDir::tempPath())});
    EXPECT_TRUE(outcome.dropAccepted);
}

TEST(RatingToTextTransformerTest, TheIntegerIsReadAsThePlatformReadsIt) {
    const struct {
        QVariant value;
        const char* text;
    } cases[] = {
        {QVariant(), "( Worse )"},
        {QVariant(-3), "( Worse )"},
        {QVariant(0), "( Worse )"},
        {QVariant(1), "( Worse )"},
        {QVariant(2), "( Poor )"},
        {QVariant(3), "( Average )"},
        {QVariant(4), "( Good )"},
        {QVariant(5), "( Excellent )"},
        {QVariant(99), "( Excellent )"},
        {QVariant(2.9), "( Poor )"},  // truncated
        {QVariant(-0.5), "( Worse )"},
        {QVariant(1e30), "( Excellent )"},  // held to the int range
        {QVariant(std::numeric_limits<qint64>::min()), "( Worse )"},
        {QVariant(true), "( Worse )"},  // 1
        {QVariant(QStringLiteral("4")), "( Good )"},
        {QVariant(QStringLiteral("  +3 stars")), "( Average )"},
        {QVariant(QStringLiteral("5.9")), "( Excellent )"},
        {QVariant(QStringLiteral("-4")), "( Worse )"},
        {QVariant(QStringLiteral("99999999999999999999")), "( Excellent )"},
        {QVariant(QStringLiteral("good")), "( Worse )"},
        {QVariant(QStringLiteral("")), "( Worse )"},
        {QVariant(QVariantList{5}), "( Worse )"},
    };
    RatingToTextTransformer transformer;
    for (const auto& c : cases)
        EXPECT_EQ(transformer.transformedValue(c.value).toString(), QString::fromLatin1(c.text))
            << c.value.toString().toStdString();
    EXPECT_FALSE(RatingToTextTransformer::allowsReverseTransformation());
    EXPECT_FALSE(transformer.reverseTransformedValue(QStringLiteral("( Good )")).isValid());
}

TEST(URLImageViewTest, AClickOpensTheAddressAndAFailureIsSaidNamingIt) {
    RecordingOpener opener;
    QWidget window;
    window.resize(200, 200);
    URLImageView link(opener, &window);
    link.setGeometry(10, 10, 64, 64);
    link.setURLString(QStringLiteral("https://example.org/help"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(&link, Qt::LeftButton);
    ASSERT_EQ(opener.urls.size(), 1);
    EXPECT_EQ(opener.urls.front(), QUrl(QStringLiteral("https://example.org/help")));

    opener.result = false;
    QTest::mouseClick(&link, Qt::LeftButton);
    QMessageBox* alert = waitForAlert(&window);
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("https://example.org/help")));
}
