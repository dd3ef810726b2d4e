#include "app/tree/TreeNode.h"

#include <algorithm>
#include <filesystem>

namespace brindlemark::app {

QColor folderCountColour() { return QColor::fromRgbF(0.078125f, 0.24609375f, 0.46875f, 1.0f); }

// ---- Payloads -------------------------------------------------------------------

FolderNodeData::FolderNodeData(std::shared_ptr<qm::IAssetFolder> folder)
    : ITreeNodeData(folder->folderType(), folder->itemCount(), true),
      _assetFolder(std::move(folder)),
      m_name(QString::fromStdWString(_assetFolder->name())),
      m_hasUnreadableParts(!_assetFolder->unreadablePaths().empty()) {
    AttributedCaption caption{{m_name, false, QColor()}};
    if (contentCount() >= 0) {
        caption.push_back({QStringLiteral(" [%1]").arg(contentCount()), true, folderCountColour()});
    }
    setAttributedDescription(std::move(caption));
}

QString FolderNodeData::description() const {
    if (contentCount() >= 0) {
        return QStringLiteral("%1 [%2]").arg(m_name).arg(contentCount());
    }
    return m_name;
}

namespace {

QString pathStem(const std::string& utf8Path) {
    std::string trimmed = utf8Path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    return QString::fromStdString(std::filesystem::path(trimmed).stem().string());
}

}  // namespace

StoreNodeData::StoreNodeData(const std::shared_ptr<qm::IAssetStore>& store)
    : ITreeNodeData(qm::FolderTypeStoreRoot, -1, false),
      _assetStore(store),
      m_stem(store ? pathStem(store->path()) : QString()) {
    setAttributedDescription({{m_stem, true, QColor()}});
}

QString StoreNodeData::description() const { return m_stem; }

// ---- TreeNode -------------------------------------------------------------------

TreeNode::TreeNode(std::shared_ptr<ITreeNodeData> data) : m_nodeData(std::move(data)) {}

TreeNode::~TreeNode() {
    // A child that outlives this node (held elsewhere) must not point back here.
    for (const auto& child : m_nodeChildren) {
        if (child->m_nodeParent == this) {
            child->m_nodeParent = nullptr;
        }
    }
}

TreeNodePtr TreeNode::treeNodeWithData(std::shared_ptr<ITreeNodeData> data) {
    return TreeNodePtr(new TreeNode(std::move(data)));
}

TreeNodePtr TreeNode::initWithData(std::shared_ptr<ITreeNodeData> data, TreeNode* parent,
                                   const TreeNodeList& children) {
    TreeNodePtr node(new TreeNode(std::move(data)));
    node->m_nodeParent = parent;
    node->insertChildren(children, 0);
    return node;
}

void TreeNode::addChild(const TreeNodePtr& child) { insertChild(child, m_nodeChildren.size()); }

void TreeNode::insertChild(const TreeNodePtr& child, std::size_t index) {
    index = std::min(index, m_nodeChildren.size());
    m_nodeChildren.insert(m_nodeChildren.begin() + static_cast<std::ptrdiff_t>(index), child);
    child->m_nodeParent = this;
    liveChildrenChanged();
}

void TreeNode::insertChildren(const TreeNodeList& children, std::size_t index) {
    for (const auto& child : children) {
        insertChild(child, index++);
    }
}

void TreeNode::removeChildrenIdenticalTo(const std::vector<const TreeNode*>& nodes) {
    for (const TreeNode* node : nodes) {
        auto it = std::find_if(m_nodeChildren.begin(), m_nodeChildren.end(),
                               [node](const TreeNodePtr& child) { return child.get() == node; });
        if (it != m_nodeChildren.end()) {
            TreeNodePtr keep = *it;  // the node may be owned only by this list
            keep->m_nodeParent = nullptr;
            m_nodeChildren.erase(it);
            liveChildrenChanged();
        }
    }
}

void TreeNode::removeChild(const TreeNode* child) {
    if (indexOfChild(child) != NotFound) {
        removeChildrenIdenticalTo({child});
    }
}

void TreeNode::removeFromParent() {
    if (m_nodeParent) {
        TreeNodePtr self = shared_from_this();  // survive our own removal
        m_nodeParent->removeChild(this);
    }
}

std::size_t TreeNode::indexOfChild(const TreeNode* child) const { return indexOfChildIdenticalTo(child); }

std::size_t TreeNode::indexOfChildIdenticalTo(const TreeNode* child) const {
    for (std::size_t i = 0; i < m_nodeChildren.size(); ++i) {
        if (m_nodeChildren[i].get() == child) {
            return i;
        }
    }
    return NotFound;
}

void TreeNode::setIsLive(bool live) {
    if (live != m_isLive) {
        s_liveGeneration.fetch_add(1, std::memory_order_relaxed);
    }
    m_isLive = live;
}

const std::vector<TreeNode*>& TreeNode::liveChildren() const {
    const std::uint64_t generation = s_liveGeneration.load(std::memory_order_relaxed);
    if (!m_liveChildrenValid || m_liveChildrenGeneration != generation) {
        m_liveChildrenGeneration = generation;
        m_liveChildren.clear();
        for (const auto& child : m_nodeChildren) {
            child->m_liveRow = child->m_isLive ? m_liveChildren.size() : NotFound;
            if (child->m_isLive) {
                m_liveChildren.push_back(child.get());
            }
        }
        m_liveChildrenValid = true;
    }
    return m_liveChildren;
}

std::size_t TreeNode::liveRow() const {
    if (!m_nodeParent || !m_isLive) {
        return NotFound;
    }
    const auto& siblings = m_nodeParent->liveChildren();
    if (m_liveRow < siblings.size() && siblings[m_liveRow] == this) {
        return m_liveRow;
    }
    // Listed by another parent since, or not listed by this one (a parent set
    // by setNodeParent alone).
    const auto found = std::find(siblings.begin(), siblings.end(), this);
    return found == siblings.end() ? NotFound : static_cast<std::size_t>(found - siblings.begin());
}

std::size_t TreeNode::numberOfChildren() const { return liveChildren().size(); }

TreeNodeList TreeNode::children() const {
    TreeNodeList live;
    std::copy_if(m_nodeChildren.begin(), m_nodeChildren.end(), std::back_inserter(live),
                 [](const TreeNodePtr& child) { return child->m_isLive; });
    return live;
}

TreeNode* TreeNode::childAtIndex(std::size_t index) const {
    const auto& live = liveChildren();
    return index < live.size() ? live[index] : nullptr;
}

TreeNode* TreeNode::firstChild() const { return m_nodeChildren.empty() ? nullptr : m_nodeChildren.front().get(); }

TreeNode* TreeNode::lastChild() const { return m_nodeChildren.empty() ? nullptr : m_nodeChildren.back().get(); }

void TreeNode::removeAllChildren() {
    TreeNodeList removed;
    removed.swap(m_nodeChildren);
    liveChildrenChanged();
    for (const auto& child : removed) {
        child->m_nodeParent = nullptr;
    }
}

bool TreeNode::isDescendantOfNode(const TreeNode* node) const {
    for (const TreeNode* at = this; at; at = at->m_nodeParent) {
        if (at == node) {
            return true;
        }
    }
    return false;
}

bool TreeNode::isDescendantOfNodeInArray(const std::vector<TreeNode*>& nodes) const {
    return std::any_of(nodes.begin(), nodes.end(), [this](const TreeNode* node) { return isDescendantOfNode(node); });
}

std::vector<TreeNode*> TreeNode::minimumNodeCoverFromNodesInArray(const std::vector<TreeNode*>& nodes) {
    std::vector<TreeNode*> result;
    std::vector<TreeNode*> work = nodes;
    auto removeFromWork = [&work](TreeNode* node) {
        auto it = std::find(work.begin(), work.end(), node);
        if (it != work.end()) {
            work.erase(it);
        }
    };
    while (!work.empty()) {
        TreeNode* node = work.front();
        work.erase(work.begin());
        while (node->m_nodeParent && std::find(work.begin(), work.end(), node->m_nodeParent) != work.end()) {
            removeFromWork(node);
            node = node->m_nodeParent;
        }
        if (!node->isDescendantOfNodeInArray(result)) {
            // A node taken earlier may lie below this one (a grandchild listed
            // before its grandparent): the cover keeps only the ancestor.
            std::erase_if(result, [node](const TreeNode* taken) { return taken->isDescendantOfNode(node); });
            result.push_back(node);
        }
        removeFromWork(node);
    }
    return result;
}

QString TreeNode::description() const {
    return QStringLiteral("TreeNode(0x%1) - nodeData: %2")
        .arg(reinterpret_cast<quintptr>(this), 0, 16)
        .arg(m_nodeData ? m_nodeData->description() : QStringLiteral("(none)"));
}

}  // namespace brindlemark::app
