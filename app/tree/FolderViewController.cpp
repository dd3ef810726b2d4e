#include "app/tree/FolderViewController.h"

#include "app/tree/TreeImages.h"

#include <QGuiApplication>
#include <QHeaderView>

namespace brindlemark::app {

namespace {

// Folder types never shown, with everything below them.
bool isLeftOutType(int32_t type) { return type == 3 || type == 5 || type == 6; }

// A node's own contribution to "holds items": a known count above 0, or an
// unknown count (-1) on anything but a container. A container (type 7) with
// -1 holds no messages itself; only what is below it can keep it shown. A
// folder of which something could not be read is never empty: what could not
// be read is unknown, and the export must name it.
bool holdsItemsItself(const ITreeNodeData& data) {
    if (data.hasUnreadableParts()) {
        return true;
    }
    if (data.contentCount() == 0) {
        return false;
    }
    return !(data.contentCount() < 0 && data._folderType() == qm::FolderTypeGeneric);
}

// Every node below `node` (the rows, shown or hidden) has the folder row's height.
bool rowsShareOneHeight(const TreeNode& node) {
    for (const auto& child : node.allchildren()) {
        if (FolderViewController::rowHeightForFolderType(child->nodeData()->_folderType()) !=
                FolderViewController::FolderRowHeight ||
            !rowsShareOneHeight(*child)) {
            return false;
        }
    }
    return true;
}

// A node takes part in a selection call with this type filter: its own type,
// any type for filter 0, and the store root counts as mail.
bool isApplicable(int32_t type, int32_t filter) {
    return type == filter || filter == qm::FolderTypeAny ||
           (filter == qm::FolderTypeMail && type == qm::FolderTypeStoreRoot);
}

}  // namespace

// ---- FolderTreeModel --------------------------------------------------------------

FolderTreeModel::FolderTreeModel(FolderViewController& controller) : m_controller(controller) {}

TreeNode* FolderTreeModel::nodeForIndex(const QModelIndex& index) const {
    if (!index.isValid()) {
        return m_controller.m_rootNode.get();
    }
    return static_cast<TreeNode*>(index.internalPointer());
}

QModelIndex FolderTreeModel::indexForNode(const TreeNode* node) const {
    if (!node || !m_controller.m_rootNode || node == m_controller.m_rootNode.get()) {
        return {};
    }
    for (const TreeNode* at = node; at && at != m_controller.m_rootNode.get(); at = at->nodeParent()) {
        if (!at->isLive() || !at->nodeParent()) {
            return {};
        }
    }
    const std::size_t row = node->liveRow();
    if (row == TreeNode::NotFound) {
        return {};
    }
    return createIndex(static_cast<int>(row), 0, const_cast<TreeNode*>(node));
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0) {
        return {};
    }
    const TreeNode* parentNode = nodeForIndex(parent);
    if (!parentNode) {
        return {};
    }
    TreeNode* child = parentNode->childAtIndex(static_cast<std::size_t>(row));
    return child ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid()) {
        return {};
    }
    return indexForNode(nodeForIndex(child)->nodeParent());
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) {
        return 0;
    }
    const TreeNode* node = nodeForIndex(parent);
    return node ? static_cast<int>(node->numberOfChildren()) : 0;
}

int FolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const TreeNode* node = nodeForIndex(index);
    ITreeNodeData& payload = *node->nodeData();
    switch (role) {
    case Qt::DisplayRole:
        return payload.description();
    case Qt::CheckStateRole:
        return payload.isSelected() ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
        if (!payload.iconFetched()) {
            payload.setIconRep(FolderViewController::getIconRepForFolder(payload._folderType()));
        }
        return payload.iconRep().isNull() ? QVariant() : QVariant(payload.iconRep());
    case CaptionRole:
        return QVariant::fromValue(payload.attributedDescription());
    case Qt::ToolTipRole:
        return node->numberOfChildren() > 0 ? QVariant(FolderViewController::subfolderToolTip()) : QVariant();
    case Qt::SizeHintRole:
        return QSize(-1, FolderViewController::rowHeightForFolderType(payload._folderType()));
    default:
        return {};
    }
}

bool FolderTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole) {
        return false;
    }
    m_controller.clickCheckBox(nodeForIndex(index), value.toInt() == Qt::Checked, QGuiApplication::keyboardModifiers());
    return true;
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

void FolderTreeModel::resetAll() {
    beginResetModel();
    endResetModel();
}

void FolderTreeModel::checkStatesChanged(const std::vector<ChangedRows>& changed) {
    const QList<int> roles{Qt::CheckStateRole};
    for (const ChangedRows& rows : changed) {
        const QModelIndex parent = indexForNode(rows.parent);
        if (!parent.isValid() && rows.parent != m_controller.m_rootNode.get()) {
            continue;  // not shown
        }
        emit dataChanged(index(rows.first, 0, parent), index(rows.last, 0, parent), roles);
    }
}

void FolderTreeModel::rowsChangedBelow(const QModelIndex& parent) {
    const int rows = rowCount(parent);
    if (rows == 0) {
        return;
    }
    emit dataChanged(index(0, 0, parent), index(rows - 1, 0, parent));
    for (int row = 0; row < rows; ++row) {
        rowsChangedBelow(index(row, 0, parent));
    }
}

// ---- FolderViewController ---------------------------------------------------------

const QString& FolderViewController::subfolderToolTip() {
    static const QString text = QStringLiteral("Ctrl + click to exclude subfolders from selection.");
    return text;
}

FolderViewController::FolderViewController(QObject* parent) : QObject(parent), m_model(new FolderTreeModel(*this)) {
    m_model->setParent(this);
}

FolderViewController::~FolderViewController() {
    if (m_folderView) {
        m_folderView->setModel(nullptr);
    }
}

void FolderViewController::setFolderView(QTreeView* view) {
    m_folderView = view;
    if (!view) {
        return;
    }
    view->setModel(m_model);
    m_nameCell = new CheckBoxWithImageCell(view);
    m_nameCell->setDrawCheckbox(true);
    view->setItemDelegateForColumn(0, m_nameCell);
    view->setHeaderHidden(true);
    applyUniformRowHeights();
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_nameCell, &CheckBoxWithImageCell::checkBoxClicked, this,
            [this](const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
                TreeNode* node = m_model->nodeForIndex(index);
                if (index.isValid() && node) {
                    clickCheckBox(node, !node->nodeData()->isSelected(), modifiers);
                }
            });
    connect(view, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { m_collapsed.insert(m_model->nodeForIndex(index)); });
    connect(view, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { m_collapsed.erase(m_model->nodeForIndex(index)); });
}

TreeNodePtr FolderViewController::PopulateTreeForStore(const std::shared_ptr<qm::IAssetStore>& store) {
    TreeNodePtr root = TreeNode::treeNodeWithData(std::make_shared<StoreNodeData>(store));
    if (store) {
        PopulateTreeForAssetFolder(store->rootFolder(), root.get());
    }
    m_collapsed.clear();
    m_rootNode = root;
    invalidateView();
    return root;
}

void FolderViewController::PopulateTreeForAssetFolder(const std::shared_ptr<qm::IAssetFolder>& folder,
                                                      TreeNode* parentTreeNode) {
    if (!folder || !parentTreeNode || isLeftOutType(folder->folderType())) {
        return;
    }
    TreeNodePtr node = TreeNode::treeNodeWithData(std::make_shared<FolderNodeData>(folder));
    for (const auto& child : folder->children()) {
        PopulateTreeForAssetFolder(child, node.get());
    }
    parentTreeNode->addChild(node);
}

void FolderViewController::SetSelectedForTreeNode(TreeNode* node, bool value, int32_t folderType,
                                                  bool includeChildren) {
    setSelected(node, value, folderType, includeChildren, nullptr);
}

bool FolderViewController::setSelected(TreeNode* node, bool value, int32_t folderType, bool includeChildren,
                                       std::vector<ChangedRows>* changed) {
    if (!node) {
        return false;
    }
    ITreeNodeData& payload = *node->nodeData();
    bool nodeChanged = false;
    if (isApplicable(payload._folderType(), folderType) && payload.isSelected() != value) {
        payload.setIsSelected(value);
        nodeChanged = true;
    }
    if (includeChildren) {
        // Rows below this node that changed, as runs of neighbouring rows.
        int row = 0;
        int runStart = -1;
        for (const auto& child : node->children()) {
            const bool childChanged = setSelected(child.get(), value, folderType, true, changed);
            if (changed && childChanged && runStart < 0) {
                runStart = row;
            } else if (changed && !childChanged && runStart >= 0) {
                changed->push_back({node, runStart, row - 1});
                runStart = -1;
            }
            ++row;
        }
        if (changed && runStart >= 0) {
            changed->push_back({node, runStart, row - 1});
        }
    }
    return nodeChanged;
}

int FolderViewController::GetSelectedForTreeNode(const TreeNode* node, int32_t folderType) const {
    if (!node) {
        return -2;
    }
    const ITreeNodeData& payload = *node->nodeData();
    int state = isApplicable(payload._folderType(), folderType) ? (payload.isSelected() ? 1 : 0) : -2;
    for (const auto& child : node->children()) {
        const int childState = GetSelectedForTreeNode(child.get(), folderType);
        if (childState == -2) {
            continue;
        }
        if (state == -2) {
            state = childState;
            if (state == -1) {
                return -1;
            }
        } else if (childState != state) {
            return -1;
        }
    }
    return state;
}

void FolderViewController::getSelectedItems(const TreeNode* node,
                                            std::vector<std::shared_ptr<ITreeNodeData>>& nodeArray) const {
    if (!node) {
        node = m_rootNode.get();
        if (!node) {
            return;
        }
    }
    const auto& payload = node->nodeData();
    if (payload->isSelected() && payload->_folderType() != qm::FolderTypeStoreRoot &&
        !(m_ignoreEmptyFolders && payload->contentCount() == 0 && !payload->hasUnreadableParts())) {
        nodeArray.push_back(payload);
    }
    for (const auto& child : node->children()) {
        getSelectedItems(child.get(), nodeArray);
    }
}

bool FolderViewController::MarkEmptyChidrenForTreeNode(TreeNode* node) {
    if (!node) {
        return false;
    }
    bool shown = false;
    for (const auto& child : node->children()) {
        shown = MarkEmptyChidrenForTreeNode(child.get()) || shown;  // every child, no early stop
    }
    shown = shown || holdsItemsItself(*node->nodeData());
    node->setIsLive(shown);
    return shown;
}

void FolderViewController::UnMarkEmptyChidrenForTreeNode(TreeNode* node) {
    if (!node) {
        return;
    }
    node->setIsLive(true);
    for (const auto& child : node->allchildren()) {
        UnMarkEmptyChidrenForTreeNode(child.get());
    }
}

void FolderViewController::clickCheckBox(TreeNode* node, bool value, Qt::KeyboardModifiers modifiers) {
    if (!node) {
        return;
    }
    // Alt is the option key; window managers often take Alt+click, so Ctrl does the same.
    const bool onlyThisFolder = modifiers & (Qt::AltModifier | Qt::ControlModifier);
    std::vector<ChangedRows> changed;
    if (setSelected(node, value, qm::FolderTypeAny, !onlyThisFolder, &changed)) {
        const QModelIndex index = m_model->indexForNode(node);
        if (index.isValid()) {
            changed.push_back({node->nodeParent(), index.row(), index.row()});
        }
    }
    // Only the rows whose box changed are announced: the view then asks
    // again for those rows alone, not for every row of the tree.
    m_model->checkStatesChanged(changed);
    if (m_folderView) {
        m_folderView->viewport()->update();
    }
}

QPixmap FolderViewController::getIconRepForFolder(int32_t folderType) {
    switch (folderType) {
    case qm::FolderTypeCalendar:
        return treeImage("Calendar", 18);
    case qm::FolderTypeContacts:
        return treeImage("Contact", 18);
    case qm::FolderTypeGeneric:
        return treeImage("AssetFolder", 18);
    case qm::FolderTypeStore:
        return treeImage("Store", 18);
    case qm::FolderTypeStoreRoot:
        return treeImage("Store", 24);
    default:
        return treeImage("Folder", 18);
    }
}

int FolderViewController::rowHeightForFolderType(int32_t folderType) {
    return folderType == qm::FolderTypeStoreRoot ? StoreRootRowHeight : FolderRowHeight;
}

void FolderViewController::clear() {
    m_rootNode.reset();
    m_collapsed.clear();
    invalidateView();
}

void FolderViewController::applyUniformRowHeights() {
    if (m_folderView) {
        m_folderView->setUniformRowHeights(!m_rootNode || rowsShareOneHeight(*m_rootNode));
    }
}

void FolderViewController::invalidateView() {
    applyUniformRowHeights();
    m_model->resetAll();
    restoreExpansion();
    if (m_folderView) {
        m_folderView->viewport()->update();
    }
}

void FolderViewController::updateDisplay() {
    m_model->rowsChangedBelow(QModelIndex());
    if (m_folderView) {
        m_folderView->viewport()->update();
    }
}

void FolderViewController::restoreExpansion() {
    if (!m_folderView || !m_rootNode) {
        return;
    }
    const std::set<const TreeNode*> collapsed = m_collapsed;
    m_folderView->expandAll();
    for (const TreeNode* node : collapsed) {
        const QModelIndex index = m_model->indexForNode(node);
        if (index.isValid()) {
            m_folderView->collapse(index);
        }
    }
    m_collapsed = collapsed;
}

}  // namespace brindlemark::app
