#pragma once

#include "app/tree/TreeNode.h"

#include <QObject>
#include <QString>

class QTreeView;
class QWidget;

namespace brindlemark::app {

class FolderViewController;

// The store view: the part of the main window that shows the loaded source.
// Loading and the folder tree are not built yet: loadStore() records the
// request and announces it, and the view shows a hint.
class StoreContentViewController : public QObject {
    Q_OBJECT
public:
    explicit StoreContentViewController(QObject* parent = nullptr);

    // The widget placed in the main window (owned by the window once placed).
    QWidget* view() const { return m_view; }

    // Starts loading the source at `path` (GUI thread).
    void loadStore(const QString& path);
    QString lastLoadRequest() const { return m_lastLoadRequest; }

    // The folder tree of the loaded source (shown once it holds a store).
    FolderViewController* folderViewController() const { return m_folderViewController; }
    // Keeps the loaded store and shows its tree, every folder ticked.
    void showStore(const std::shared_ptr<qm::IAssetStore>& store);
    // The ticked folders, parents before children.
    std::vector<std::shared_ptr<ITreeNodeData>> getSelectedItems() const;
    // The merge options of the export (on unless turned off).
    bool mergeContacts() const { return m_mergeContacts; }
    bool mergeCalendar() const { return m_mergeCalendar; }
    void setMergeContacts(bool merge) { m_mergeContacts = merge; }
    void setMergeCalendar(bool merge) { m_mergeCalendar = merge; }

signals:
    void loadRequested(const QString& path);

private:
    QWidget* m_view;
    QString m_lastLoadRequest;
    FolderViewController* m_folderViewController;  // a child of this object
    QTreeView* m_folderView;                       // owned by the view
    QWidget* m_hint;
    std::shared_ptr<qm::IAssetStore> m_sourceAssetStore;
    bool m_mergeContacts = true;
    bool m_mergeCalendar = true;
};

}  // namespace brindlemark::app
