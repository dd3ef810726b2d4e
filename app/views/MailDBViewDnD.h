#pragma once

#include <QString>
#include <QWidget>

class QMimeData;

namespace brindlemark::app {

// Receives the folder dropped on the window.
class MailDBPathDnDHandler {
public:
    virtual ~MailDBPathDnDHandler() = default;
    virtual void setPath(const QString& path) = 0;
};

// A drop target for one folder dragged from the file manager. A drag is
// offered the copy action only when it carries exactly one local path and
// that path is an existing folder; files, several items, remote addresses
// and paths that no longer exist are refused, at the drop as well (the
// folder may vanish between entering and dropping). An accepted drop sends
// the folder's path to the handler once; with no handler it does nothing.
class MailDBViewDnD : public QWidget {
    Q_OBJECT
public:
    explicit MailDBViewDnD(QWidget* parent = nullptr);

    void setController(MailDBPathDnDHandler* controller) { m_controller = controller; }

    // The folder a drag with this data would hand over; empty when refused.
    static QString droppableFolder(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    MailDBPathDnDHandler* m_controller = nullptr;
};

}  // namespace brindlemark::app
