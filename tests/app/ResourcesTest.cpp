#include "app/AppDelegate.h"
#include "app/platform/BundleResources.h"
#include "app/window/MainWindowController.h"
#include "tests/app/support/AppHarness.h"

#include <QFile>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>

using namespace brindlemark::app;
using namespace brindlemark::apptest;

TEST(ResourceSetTest, TheGuidesArePdfDocumentsAndTheIconsAreImages) {
    for (const char* guide : {"Help - Tessavox.pdf", "Database Guide.pdf", "Thunderbird Import Guide EML.pdf",
                              "Outlook Import Guide.pdf"}) {
        const QString path = bundleResourcePath(QString::fromLatin1(guide));
        ASSERT_FALSE(path.isEmpty()) << guide;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << guide;
        EXPECT_EQ(file.read(5), QByteArray("%PDF-")) << guide;
        EXPECT_GT(file.size(), 2000) << guide;
    }
    for (const char* icon :
         {"Folder.png", "AssetFolder.png", "Calendar.png", "Contact.png", "Store.png", "Close.png"}) {
        const QImage image(bundleResourcePath(QString::fromLatin1(icon)));
        EXPECT_FALSE(image.isNull()) << icon;
        EXPECT_EQ(image.size(), QSize(64, 64)) << icon;
    }
    EXPECT_FALSE(bundleResourcePath(QStringLiteral("License Agreement.txt")).isEmpty());
    EXPECT_FALSE(bundleResourcePath(QStringLiteral("Entourage_Archive.xml")).isEmpty());
}

class GuideActionsTest : public AppTest {};

TEST_F(GuideActionsTest, EachGuideActionOpensItsGuide) {
    ApplicationRoot& app = makeRoot();
    app.appDelegate().openUserGuide();
    app.mainWindowController().openTBImportGuide();
    app.mainWindowController().openOutlookImportGuide();
    ASSERT_EQ(opener->files.size(), 3);
    EXPECT_EQ(opener->files[0], bundleResourcePath(QStringLiteral("Help - Tessavox.pdf")));
    EXPECT_EQ(opener->files[1], bundleResourcePath(QStringLiteral("Thunderbird Import Guide EML.pdf")));
    EXPECT_EQ(opener->files[2], bundleResourcePath(QStringLiteral("Outlook Import Guide.pdf")));
}

TEST_F(GuideActionsTest, AMissingGuideOrAFailingOpenerIsSaidNamingTheFile) {
    ApplicationRoot& app = makeRoot();
    {
        ScopedEnv empty("BRINDLEMARK_RESOURCES_DIR", QByteArray::fromStdString(tmp.str()));
        app.mainWindowController().openOutlookImportGuide();
    }
    QMessageBox* alert = waitForAlert(&app.mainWindow());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("The file \"Outlook Import Guide.pdf\" could not be found."));
    EXPECT_TRUE(opener->files.isEmpty());
    alert->close();

    opener->result = false;
    app.appDelegate().openUserGuide();
    alert = waitForAlert(&app.mainWindow());
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("Help - Tessavox.pdf")));
    EXPECT_EQ(opener->files.size(), 1);
}
