#include "app/views/MailDBViewDnD.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace brindlemark::app {

MailDBViewDnD::MailDBViewDnD(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

QString MailDBViewDnD::droppablePath(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
    const QString path = urls.front().toLocalFile();
    if (path.isEmpty()) return {};
    // What lies there is the handler's to judge, and to say.
    return QFileInfo(path).absoluteFilePath();
}

void MailDBViewDnD::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void MailDBViewDnD::dragMoveEvent(QDragMoveEvent* event) {
    if (droppablePath(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MailDBViewDnD::dropEvent(QDropEvent* event) {
    const QString path = droppablePath(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (m_controller) m_controller->setPath(path);
}

}  // namespace brindlemark::app
