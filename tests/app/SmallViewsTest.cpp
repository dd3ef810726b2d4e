#include "app/selection/OpenDatabaseWindowController.h"
#include "app/views/MailDBViewDnD.h"
#include "app/views/RatingToTextTransformer.h"
#include "app/views/URLImageView.h"
#include "app/state/AppStateData.h"
#include "app/store/StoreContentViewController.h"
#include "tests/app/support/AppHarness.h"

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

TEST_F(DropTargetTest, OnlyOneExistingLocalFolderIsTakenAsASource) {
    ApplicationRoot& app = makeRoot();
    QSignalSpy loads(&app.storeContentViewController(), &StoreContentViewController::loadRequested);
    const QString folder = makeFolder(QStringLiteral("Dropped Mail"));
    const QString other = makeFolder(QStringLiteral("Other"));
    const QString vanishing = makeFolder(QStringLiteral("Vanishing"));
    const QString file = QString::fromStdString(tmp / "message.eml");
    QFile(file).open(QIODevice::WriteOnly);

    const struct {
        const char* name;
        QList<QUrl> urls;
        std::function<void()> beforeDrop;
        bool taken;
    } cases[] = {
        {"one folder", {QUrl::fromLocalFile(folder)}, {}, true},
        {"a file", {QUrl::fromLocalFile(file)}, {}, false},
        {"two folders", {QUrl::fromLocalFile(folder), QUrl::fromLocalFile(other)}, {}, false},
        {"a folder that vanishes before the drop",
         {QUrl::fromLocalFile(vanishing)},
         [&] { QDir(vanishing).removeRecursively(); },
         false},
        {"a remote address", {QUrl(QStringLiteral("https://example.org/Mail"))}, {}, false},
        {"nothing", {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loads.clear();
        const DropOutcome outcome = dragAndDrop(&app.dropTarget(), c.urls, c.beforeDrop);
        EXPECT_EQ(outcome.dropAccepted, c.taken);
        if (c.taken) {
            EXPECT_EQ(outcome.offered, Qt::CopyAction);
            ASSERT_EQ(loads.size(), 1);
            EXPECT_EQ(loads.front().front().toString(), folder);
            EXPECT_EQ(app.state().string(AppStateKeys::MailFolderPath), folder);
        } else {
            EXPECT_EQ(loads.size(), 0);
        }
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
