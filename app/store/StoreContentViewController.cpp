#include "app/store/StoreContentViewController.h"

#include <QLabel>
#include <QVBoxLayout>

namespace brindlemark::app {

StoreContentViewController::StoreContentViewController(QObject* parent) : QObject(parent), m_view(new QWidget) {
    m_view->setObjectName(QStringLiteral("StoreContentView"));
    auto* layout = new QVBoxLayout(m_view);
    auto* hint = new QLabel(QStringLiteral("Choose Open to select your Apple Mail data,\n"
                                           "or drop its folder here."),
                            m_view);
    hint->setTextFormat(Qt::PlainText);
    hint->setAlignment(Qt::AlignCenter);
    hint->setEnabled(false);
    layout->addWidget(hint);
}

void StoreContentViewController::loadStore(const QString& path) {
    m_lastLoadRequest = path;
    emit loadRequested(path);
}

}  // namespace brindlemark::app
