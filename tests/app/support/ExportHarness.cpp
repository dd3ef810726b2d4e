#include "tests/app/support/ExportHarness.h"

#include "app/export/ReportWindowController.h"
#include "app/selection/OpenDatabaseWindowController.h"
#include "app/state/AppStateData.h"
#include "app/store/StoreContentViewController.h"
#include "app/tree/FolderViewController.h"
#include "app/window/MainWindowController.h"
#include "tests/app/support/AppHarness.h"
#include "tests/app/support/StoreViewHelpers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace brindlemark::apptest {

namespace {

void forEachNode(app::TreeNode* node, const std::function<void(app::TreeNode*)>& visit) {
    for (const auto& child : node->allchildren()) {
        visit(child.get());
        forEachNode(child.get(), visit);
    }
}

}  // namespace

void loadSource(app::ApplicationRoot& app, const QString& path) {
    app.state().setString(QString::fromLatin1(app::AppStateKeys::MailFolderPath), path);
    // The selection step loads the source behind the loading sheet.
    app.mainWindowController().workflowStepCompleted(&app.openDatabaseWindowController());
    ASSERT_TRUE(waitForLoadEnd(app.storeContentViewController())) << path.toStdString();
    ASSERT_NE(app.storeContentViewController().sourceAssetStore(), nullptr) << path.toStdString();
}

void tickOnly(app::ApplicationRoot& app, TickChoice choice) {
    app::FolderViewController* tree = app.storeContentViewController().folderViewController();
    ASSERT_TRUE(tree->rootNode());
    forEachNode(tree->rootNode().get(), [&](app::TreeNode* node) {
        const bool container = node->nodeData()->_folderType() == 7;
        tree->clickCheckBox(node, choice == TickContainers && container, Qt::ControlModifier);
    });
}

void clickCheckBoxOfRow(app::ApplicationRoot& app, const QString& name) {
    app::FolderViewController* tree = app.storeContentViewController().folderViewController();
    QTreeView* view = tree->folderView();
    const QModelIndexList rows = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, name, 1,
                                                      Qt::MatchStartsWith | Qt::MatchRecursive);
    ASSERT_EQ(rows.size(), 1) << name.toStdString();
    view->scrollTo(rows.front());
    const QRect frame = view->visualRect(rows.front());
    const QRectF box = app::CheckBoxWithImageCell::layoutForFrame(frame, true).checkbox;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center().toPoint());
    QApplication::processEvents();
}

QWidget* convertButton(app::ApplicationRoot& app) {
    return app.mainWindowController().mainToolbar()->widgetForAction(
        app.mainWindow().findChild<QAction*>(QStringLiteral("ConvertItem")));
}

void exportAsMbox(app::ApplicationRoot& app, const QString& destination) {
    app.mainWindowController().formatChooser()->setCurrentIndex(2);
    QTest::mouseClick(convertButton(app), Qt::LeftButton);
    QFileDialog* panel = waitForPanel(&app.mainWindow());
    ASSERT_NE(panel, nullptr);
    answerPanel(panel, destination);
    ASSERT_NE(waitForVisible<QDialog>(&app.mainWindow(), QStringLiteral("ReportSheet")), nullptr);
    QTest::mouseClick(app.reportWindowController().okButton(), Qt::LeftButton);
}

}  // namespace brindlemark::apptest
