#include "tests/app/support/StoreViewHelpers.h"

#include "app/ApplicationRoot.h"
#include "app/selection/OpenDatabaseWindowController.h"
#include "tests/app/support/AppHarness.h"
#include "app/store/StoreContentViewController.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace brindlemark::apptest {

namespace {

void appendRows(const QAbstractItemModel& model, const QModelIndex& parent, const QString& indent, QStringList& out) {
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        out << indent + index.data().toString();
        appendRows(model, index, indent + QStringLiteral("  "), out);
    }
}

}  // namespace

QStringList treeRows(const QAbstractItemModel& model) {
    QStringList out;
    appendRows(model, QModelIndex(), QString(), out);
    return out;
}

bool waitForLoadEnd(app::StoreContentViewController& view) {
    const bool ended = QTest::qWaitFor([&] { return !view.folderLoading(); }, 20000);
    QApplication::processEvents();
    return ended;
}

void chooseFolderInFreePanel(app::ApplicationRoot& app, const QString& folder) {
    app.openDatabaseWindowController().beginDatabaseSelection();
    QDialog* sheet = waitForVisible<QDialog>(&app.mainWindow(), QStringLiteral("OpenDatabaseWindow"));
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("OpenFolderButton")), Qt::LeftButton);
    QFileDialog* panel = waitForPanel(&app.mainWindow());
    ASSERT_NE(panel, nullptr);
    answerPanel(panel, folder);
}

bool alertShowing(app::ApplicationRoot& app) {
    for (QMessageBox* box : app.mainWindow().findChildren<QMessageBox*>(QStringLiteral("AlertSheet")))
        if (box->isVisible()) return true;
    return false;
}

}  // namespace brindlemark::apptest
