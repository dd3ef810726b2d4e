#include "tests/app/support/StoreViewHelpers.h"

#include "app/ApplicationRoot.h"
#include "app/store/StoreContentViewController.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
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

bool alertShowing(app::ApplicationRoot& app) {
    for (QMessageBox* box : app.mainWindow().findChildren<QMessageBox*>(QStringLiteral("AlertSheet")))
        if (box->isVisible()) return true;
    return false;
}

}  // namespace brindlemark::apptest
