#include "app/AppDelegate.h"
#include "app/platform/BundleResources.h"
#include "app/window/MainWindowController.h"
#include "tests/app/support/AppHarness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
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

namespace {

// A guide's Markdown source, its line breaks and runs of spaces made single spaces.
QString guideText(const char* name) {
    QFile file(QStringLiteral(BRINDLEMARK_SOURCE_TREE "/resources/guides/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll()).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

}  // namespace

TEST_F(GuideActionsTest, TheGuidesNameWhatTheWindowShows) {
    ApplicationRoot& app = makeRoot();
    QComboBox* chooser = app.mainWindowController().formatChooser();
    QStringList shownFormats;
    for (int i = 0; i < chooser->count(); ++i)
        shownFormats << chooser->itemText(i);

    // The help's format table lists the chooser's labels, in its order.
    QFile help(QStringLiteral(BRINDLEMARK_SOURCE_TREE "/resources/guides/Help - Tessavox.md"));
    ASSERT_TRUE(help.open(QIODevice::ReadOnly));
    const QString helpSource = QString::fromUtf8(help.readAll());
    const QString formats = helpSource.section(QStringLiteral("## The formats"), 1).section(QStringLiteral("\n## "), 0, 0);
    QStringList tableFormats;
    for (const QString& line : formats.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('|')) || line.startsWith(QStringLiteral("|---"))) continue;
        tableFormats << line.section(QLatin1Char('|'), 1, 1).trimmed();
    }
    ASSERT_FALSE(tableFormats.isEmpty());
    tableFormats.removeFirst();  // the heading
    EXPECT_EQ(tableFormats, shownFormats);

    // The help names the option boxes as the window does, the one-folder
    // click, Cancel and quitting.
    const QString helpText = guideText("Help - Tessavox.md");
    for (const char* name : {"IgnoreEmptyFoldersBox", "MergeContactsBox", "MergeCalendarBox"}) {
        const auto* box = app.mainWindow().findChild<QCheckBox*>(QString::fromLatin1(name));
        ASSERT_NE(box, nullptr) << name;
        EXPECT_TRUE(helpText.contains(QStringLiteral("*%1*").arg(box->text()))) << box->text().toStdString();
    }
    for (const char* phrase : {"Ctrl-click", "only that folder", "*Cancel* on the progress sheet", "Ctrl+Q",
                               "close button", "quit when it has stopped"})
        EXPECT_TRUE(helpText.contains(QString::fromUtf8(phrase))) << phrase;

    // Each import guide names the format it is for by the chooser's label.
    EXPECT_TRUE(guideText("Outlook Import Guide.md").contains(shownFormats[0]));
    EXPECT_TRUE(guideText("Thunderbird Import Guide EML.md").contains(shownFormats[1]));
}
