#include "app/views/URLImageView.h"

#include "app/platform/BundleResources.h"
#include "app/platform/Opener.h"

#include <QMouseEvent>
#include <QUrl>

namespace brindlemark::app {

URLImageView::URLImageView(IOpener& opener, QWidget* parent) : QLabel(parent), m_opener(opener) {
    setCursor(Qt::PointingHandCursor);
}

void URLImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    m_opener.openUrl(QUrl(m_urlString), this, alertIfNotOpened(window(), m_urlString));
}

}  // namespace brindlemark::app
