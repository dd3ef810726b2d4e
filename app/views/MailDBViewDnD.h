#pragma once

#include <QString>
#include <QWidget>

class QMimeData;

namespace brindlemark::app {

// Receives the path dropped on the window, whatever lies there now, to load
// it or to say why it cannot be loaded.
class MailDBPathDnDHandler {
public:
    virtual ~MailDBPathDnDHandler() = default;
    virtual void setPath(const QString& path) = 0;
};

// A drop target for one folder dragged from the file manager. A drag is
// offered the copy action when it carries exactly one local path, whatever
// lies there (a folder, a file, nothing: the folder may vanish between
// entering and dropping); several items and remote addresses are refused.
// An accepted drop sends the path to the handler once, which loads it or
// says why it cannot: what is dropped is never refused without a word.
// With no handler a drop does nothing.
class MailDBViewDnD : public QWidget {
    Q_OBJECT
public:
    explicit MailDBViewDnD(QWidget* parent = nullptr);

    void setController(MailDBPathDnDHandler* controller) { m_controller = controller; }

    // The path a drag with this data would hand over; empty when refused.
    static QString droppablePath(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    MailDBPathDnDHandler* m_controller = nullptr;
};

}  // namespace brindlemark::app
