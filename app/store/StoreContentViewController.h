#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace brindlemark::app {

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

signals:
    void loadRequested(const QString& path);

private:
    QWidget* m_view;
    QString m_lastLoadRequest;
};

}  // namespace brindlemark::app
