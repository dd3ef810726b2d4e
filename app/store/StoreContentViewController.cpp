#include "app/store/StoreContentViewController.h"

#include "app/tree/FolderViewController.h"

#include <QLabel>
#include <QTreeView>
#include <QVBoxLayout>

namespace brindlemark::app {

StoreContentViewController::StoreContentViewController(QObject* parent)
    : QObject(parent), m_view(new QWidget), m_folderViewController(new FolderViewController(this)) {
    m_view->setObjectName(QStringLiteral("StoreContentView"));
    auto* layout = new QVBoxLayout(m_view);
    auto* hint = new QLabel(QStringLiteral("Choose Open to select your Apple Mail data,\n"
                                           "or drop its folder here."),
                            m_view);
    hint->setTextFormat(Qt::PlainText);
    hint->setAlignment(Qt::AlignCenter);
    hint->setEnabled(false);
    layout->addWidget(hint);
    m_hint = hint;
    m_folderView = new QTreeView(m_view);
    m_folderView->setObjectName(QStringLiteral("FolderView"));
    m_folderView->setHeaderHidden(true);
    m_folderView->hide();
    layout->addWidget(m_folderView);
    m_folderViewController->setFolderView(m_folderView);
}

void StoreContentViewController::showStore(const std::shared_ptr<qm::IAssetStore>& store) {
    m_sourceAssetStore = store;
    m_folderViewController->PopulateTreeForStore(store);
    m_hint->hide();
    m_folderView->show();
}

std::vector<std::shared_ptr<ITreeNodeData>> StoreContentViewController::getSelectedItems() const {
    std::vector<std::shared_ptr<ITreeNodeData>> items;
    if (m_folderViewController->rootNode())
        m_folderViewController->getSelectedItems(m_folderViewController->rootNode().get(), items);
    return items;
}

void StoreContentViewController::loadStore(const QString& path) {
    m_lastLoadRequest = path;
    emit loadRequested(path);
}

}  // namespace brindlemark::app
