#pragma once

// The folder outline of the store view: builds the tree of TreeNodes for a
// loaded store, keeps the Qt item model over it for a QTreeView, and holds
// the selection rules (the check-box click, the combined state, collecting
// the ticked folders, hiding empty subtrees).
//
// Every folder starts ticked. A box shows its own folder's state only: a
// click sets that folder and, unless Ctrl or Alt is held, every shown folder
// below it; parents are never updated from their children.
//
// Main thread only. The tree holds the engine's folders (shared) and the store
// by a weak link, so clear() before the store is dropped leaves nothing alive.

#include "app/tree/CheckBoxWithImageCell.h"
#include "app/tree/TreeNode.h"

#include <QAbstractItemModel>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QTreeView>

#include <memory>
#include <set>
#include <vector>

namespace brindlemark::app {

class FolderViewController;

// Neighbouring rows first..last below one node whose check state changed.
struct ChangedRows {
    const TreeNode* parent;
    int first;
    int last;
};

// The item model over the live nodes below the root: one column, the name
// column. Rows are the live children; the root itself is never a row.
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FolderTreeModel(FolderViewController& controller);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Qt::CheckStateRole is the check-box click, with the modifiers held now.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    TreeNode* nodeForIndex(const QModelIndex& index) const;
    // The index of a shown node (live, and every ancestor live); invalid otherwise.
    QModelIndex indexForNode(const TreeNode* node) const;

private:
    friend class FolderViewController;
    void resetAll();
    void rowsChangedBelow(const QModelIndex& parent);
    // Announces the check-state change of these rows (shown ones only).
    void checkStatesChanged(const std::vector<ChangedRows>& changed);

    FolderViewController& m_controller;
};

class FolderViewController : public QObject {
    Q_OBJECT
public:
    static const QString& subfolderToolTip();  // "Ctrl + click to exclude subfolders from selection."
    static constexpr int StoreRootRowHeight = 36;
    static constexpr int FolderRowHeight = 22;

    explicit FolderViewController(QObject* parent = nullptr);
    ~FolderViewController() override;

    // Shows the tree in the view: sets the model and the name column's cell.
    void setFolderView(QTreeView* view);
    QTreeView* folderView() const { return m_folderView; }
    FolderTreeModel* model() const { return m_model; }
    CheckBoxWithImageCell* nameCell() const { return m_nameCell; }

    const TreeNodePtr& rootNode() const { return m_rootNode; }

    // Builds the whole tree for a loaded store and shows it, all expanded.
    TreeNodePtr PopulateTreeForStore(const std::shared_ptr<qm::IAssetStore>& store);
    // Adds the folder's subtree below the parent; an empty folder or one of
    // type 3, 5 or 6 is left out with everything below it.
    void PopulateTreeForAssetFolder(const std::shared_ptr<qm::IAssetFolder>& folder, TreeNode* parentTreeNode);

    // Sets the state of every applicable node (type equal to the filter, any
    // type for filter 0, the store root for filter 4), and with includeChildren
    // of the live children too; hidden subtrees keep theirs.
    void SetSelectedForTreeNode(TreeNode* node, bool value, int32_t folderType, bool includeChildren);
    // Combined state of the live subtree: -2 nothing applicable, 0 all off,
    // 1 all on, -1 mixed.
    int GetSelectedForTreeNode(const TreeNode* node, int32_t folderType) const;
    // Appends the payloads of the ticked folders (not the root), parent before
    // children, live nodes only; with ignoreEmptyFolders a count of 0 is left out.
    void getSelectedItems(const TreeNode* node, std::vector<std::shared_ptr<ITreeNodeData>>& nodeArray) const;
    // Hides every subtree that holds nothing; true when the node stays shown.
    bool MarkEmptyChidrenForTreeNode(TreeNode* node);
    // Shows every node again, with the state it had.
    void UnMarkEmptyChidrenForTreeNode(TreeNode* node);

    // The check-box click on a row: the node and, unless Ctrl or Alt is held,
    // its shown subfolders take the value.
    void clickCheckBox(TreeNode* node, bool value, Qt::KeyboardModifiers modifiers);

    // The icon for a folder type, or a null pixmap when the image is missing.
    static QPixmap getIconRepForFolder(int32_t folderType);
    static int rowHeightForFolderType(int32_t folderType);

    // Drops the tree.
    void clear();
    // Rebuilds the view from the tree; rows keep their expansion.
    void invalidateView();
    // Redraws every shown row.
    void updateDisplay();

    bool ignoreEmptyFolders() const { return m_ignoreEmptyFolders; }
    void setIgnoreEmptyFolders(bool ignore) { m_ignoreEmptyFolders = ignore; }

private:
    friend class FolderTreeModel;
    void restoreExpansion();
    // Row heights go by folder type. When every row has the same height the
    // view is told so: it then places a row without asking for the height of
    // every row above it, which a click on a box with thousands of rows below
    // it would otherwise do for each changed row.
    void applyUniformRowHeights();
    // SetSelectedForTreeNode, noting in `changed` (when given) the runs of
    // rows below the node whose state changed; true when the node's own did.
    bool setSelected(TreeNode* node, bool value, int32_t folderType, bool includeChildren,
                     std::vector<ChangedRows>* changed);

    FolderTreeModel* m_model;  // a child of this object
    QPointer<QTreeView> m_folderView;
    CheckBoxWithImageCell* m_nameCell = nullptr;
    TreeNodePtr m_rootNode;
    bool m_ignoreEmptyFolders = false;
    // Rows the user collapsed; every other row is shown expanded.
    std::set<const TreeNode*> m_collapsed;
};

}  // namespace brindlemark::app
