#pragma once

// Helpers of the store view's tests: the shown rows of the folder tree, a
// wait for the end of a load, and the loading sheet.

#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QModelIndex;

namespace brindlemark::app {
class ApplicationRoot;
class StoreContentViewController;
}  // namespace brindlemark::app

namespace brindlemark::apptest {

// The shown rows, depth first, each indented by two spaces per level.
QStringList treeRows(const QAbstractItemModel& model);

// Waits (up to 20 s) until the store view has no load under way; false when it still has.
bool waitForLoadEnd(app::StoreContentViewController& view);

// Chooses a folder as a user does: the selection sheet's free-panel button,
// then the path typed into the real folder panel and its Open button.
void chooseFolderInFreePanel(app::ApplicationRoot& app, const QString& folder);

// True when an alert sheet shows on the window now.
bool alertShowing(app::ApplicationRoot& app);

}  // namespace brindlemark::apptest
