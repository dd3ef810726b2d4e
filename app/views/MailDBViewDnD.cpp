#include "app/views/MailDBViewDnD.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace brindlemark::app {

MailDBViewDnD::MailDBViewDnD(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

QString MailDBViewDnD::droppableFolder(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    const QFileInfo info(urls.front().toLocalFile());
    if (!info.isDir()) return {};
    return info.absoluteFilePath();
}

void MailDBViewDnD::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void MailDBViewDnD::dragMoveEvent(QDragMoveEvent* event) {
    if (droppableFolder(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MailDBViewDnD::dropEvent(QDropEvent* event) {
    const QString folder = droppableFolder(event->mimeData());
    if (folder.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (m_controller) m_controller->setPath(folder);
}

}  // namespace brindlemark::app
