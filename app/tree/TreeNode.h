#pragma once

// The folder tree's model: one TreeNode per shown folder, over a payload that
// carries the check state, the folder type, the item count, the cached icon
// and the caption. The root node stands for the store (type 9) and is never a
// row itself; its children are the top rows.
//
// A node that is not live is hidden: every child query except allchildren()
// skips it, so hidden subtrees keep their check states untouched.

#include "engine/model/IAssetFolder.h"
#include "engine/model/IAssetStore.h"

#include <QColor>
#include <QMetaType>
#include <QPixmap>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace brindlemark::app {

namespace qm = QuorvelMIMEEngineCommon;

// One run of a caption: plain text (engine text is never read as markup) in
// the normal or the bold font, in the given colour or the view's text colour
// when the colour is invalid.
struct CaptionRun {
    QString text;
    bool bold = false;
    QColor colour;

    bool operator==(const CaptionRun&) const = default;
};
using AttributedCaption = std::vector<CaptionRun>;

// The count's colour in a folder caption.
QColor folderCountColour();

// Payload of a tree node.
class ITreeNodeData {
public:
    virtual ~ITreeNodeData() = default;

    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool selected) { m_isSelected = selected; }
    int32_t _folderType() const { return m_folderType; }
    void set_folderType(int32_t type) { m_folderType = type; }
    // The cached icon; null until first fetched (and when the image is missing).
    const QPixmap& iconRep() const { return m_iconRep; }
    void setIconRep(const QPixmap& icon) {
        m_iconRep = icon;
        m_iconFetched = true;
    }
    bool iconFetched() const { return m_iconFetched; }
    int64_t contentCount() const { return m_contentCount; }
    void setContentCount(int64_t count) { m_contentCount = count; }
    const AttributedCaption& attributedDescription() const { return m_attributedDescription; }
    void setAttributedDescription(AttributedCaption caption) { m_attributedDescription = std::move(caption); }

    // The text form of the payload.
    virtual QString description() const = 0;
    // Part of what the folder stands for could not be read when it was
    // loaded: it is never taken for empty, so that an export names it.
    virtual bool hasUnreadableParts() const { return false; }

protected:
    ITreeNodeData(int32_t type, int64_t count, bool selected)
        : m_isSelected(selected), m_folderType(type), m_contentCount(count) {}

private:
    bool m_isSelected;
    int32_t m_folderType;
    QPixmap m_iconRep;
    bool m_iconFetched = false;
    int64_t m_contentCount;
    AttributedCaption m_attributedDescription;
};

// Payload of one shown engine folder: ticked at creation, with the folder's
// type and count as they were then. It keeps the folder alive.
class FolderNodeData : public ITreeNodeData {
public:
    explicit FolderNodeData(std::shared_ptr<qm::IAssetFolder> folder);

    std::shared_ptr<qm::IAssetFolder> getFolder() const { return _assetFolder; }
    // "Name [n]", or the name alone when the count is unknown (-1).
    QString description() const override;
    bool hasUnreadableParts() const override { return m_hasUnreadableParts; }

private:
    std::shared_ptr<qm::IAssetFolder> _assetFolder;
    QString m_name;
    bool m_hasUnreadableParts;
};

// Payload of the root node: the store, held by a weak link so that the tree
// never keeps a dropped store alive. Type 9, count -1, not ticked.
class StoreNodeData : public ITreeNodeData {
public:
    explicit StoreNodeData(const std::shared_ptr<qm::IAssetStore>& store);

    std::shared_ptr<qm::IAssetStore> store() const { return _assetStore.lock(); }
    // The last element of the store's path without its extension.
    QString description() const override;

private:
    std::weak_ptr<qm::IAssetStore> _assetStore;
    QString m_stem;
};

class TreeNode;
using TreeNodePtr = std::shared_ptr<TreeNode>;
using TreeNodeList = std::vector<TreeNodePtr>;

class TreeNode : public std::enable_shared_from_this<TreeNode> {
public:
    static constexpr std::size_t NotFound = static_cast<std::size_t>(-1);

    static TreeNodePtr treeNodeWithData(std::shared_ptr<ITreeNodeData> data);
    // Payload owned, children taken from the list (their parent becomes this
    // node), parent not owned, live.
    static TreeNodePtr initWithData(std::shared_ptr<ITreeNodeData> data, TreeNode* parent,
                                    const TreeNodeList& children);
    ~TreeNode();
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    const std::shared_ptr<ITreeNodeData>& nodeData() const { return m_nodeData; }
    void setNodeData(std::shared_ptr<ITreeNodeData> data) { m_nodeData = std::move(data); }
    TreeNode* nodeParent() const { return m_nodeParent; }
    void setNodeParent(TreeNode* parent) { m_nodeParent = parent; }

    void addChild(const TreeNodePtr& child);
    void insertChild(const TreeNodePtr& child, std::size_t index);
    void insertChildren(const TreeNodeList& children, std::size_t index);
    void removeChild(const TreeNode* child);
    void removeFromParent();
    // Index among all children (live or not), or NotFound. Nodes are equal
    // only to themselves, so both lookups give the same answer.
    std::size_t indexOfChild(const TreeNode* child) const;
    std::size_t indexOfChildIdenticalTo(const TreeNode* child) const;

    // Live children only.
    std::size_t numberOfChildren() const;
    TreeNodeList children() const;
    TreeNode* childAtIndex(std::size_t index) const;
    // All children.
    const TreeNodeList& allchildren() const { return m_nodeChildren; }
    TreeNode* firstChild() const;  // none when there are no children
    TreeNode* lastChild() const;
    void removeAllChildren();

    // True when the node is this node or one of its ancestors.
    bool isDescendantOfNode(const TreeNode* node) const;
    bool isDescendantOfNodeInArray(const std::vector<TreeNode*>& nodes) const;
    // The nodes of the list that have no ancestor in the list (each subtree once).
    static std::vector<TreeNode*> minimumNodeCoverFromNodesInArray(const std::vector<TreeNode*>& nodes);

    bool isLive() const { return m_isLive; }
    void setIsLive(bool live);
    // The node's position among its parent's live children, or NotFound
    // (not live, or no parent).
    std::size_t liveRow() const;

    QString description() const;

private:
    explicit TreeNode(std::shared_ptr<ITreeNodeData> data);
    void removeChildrenIdenticalTo(const std::vector<const TreeNode*>& nodes);

    // The live children, in order, kept until a child is added, removed or
    // shown or hidden, so that the views' row lookups take constant time.
    const std::vector<TreeNode*>& liveChildren() const;
    void liveChildrenChanged() { m_liveChildrenValid = false; }

    std::shared_ptr<ITreeNodeData> m_nodeData;
    TreeNode* m_nodeParent = nullptr;
    TreeNodeList m_nodeChildren;
    bool m_isLive = true;
    mutable std::vector<TreeNode*> m_liveChildren;
    mutable bool m_liveChildrenValid = false;
    // Showing or hiding any node changes this, which drops every kept list (a
    // node may be listed by more than one parent).
    static inline std::atomic<std::uint64_t> s_liveGeneration{0};
    mutable std::uint64_t m_liveChildrenGeneration = 0;
    mutable std::size_t m_liveRow = NotFound;  // as the parent's kept list says; checked on use
};

}  // namespace brindlemark::app

Q_DECLARE_METATYPE(brindlemark::app::AttributedCaption)
