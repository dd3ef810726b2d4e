#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace brindlemark::app {

// The desktop's workspace operations: open a file in the application the
// desktop associates with it, open an address with its default handler, and
// show a file or folder in the file manager. A request returns at once; its
// answer (true: the desktop carried it out; false: it refused, or no
// application could handle it) is given to `answer` on the GUI thread, once,
// unless `receiver` (a GUI-thread object, such as the window that says a
// failure) has gone by then. An opener may answer before the call returns.
// None throws. The application holds one, made by the composition root;
// tests record.
class IOpener {
public:
    using Answer = std::function<void(bool opened)>;

    virtual ~IOpener() = default;
    virtual void openFile(const QString& path, QObject* receiver, Answer answer) = 0;
    virtual void openUrl(const QUrl& url, QObject* receiver, Answer answer) = 0;
    virtual void revealPath(const QString& path, QObject* receiver, Answer answer) = 0;
};

// The desktop's own opener. Files and addresses go to the desktop opener
// program ("xdg-open", found on PATH), run on a thread of its own with the
// file's absolute path or the address as its one argument (an argument
// vector, never a shell), and the answer is its exit status: 0 opened,
// anything else (no application for the type, the program missing or
// killed) not. The GUI thread never waits for it; the program is not
// stopped when the application quits (a viewer it runs stays). A path is
// revealed through the freedesktop file manager interface (ShowItems over
// the session bus, asked without waiting) and, where no file manager
// answers, by opening its folder.
class DesktopOpener : public IOpener {
public:
    explicit DesktopOpener(QString program = QStringLiteral("xdg-open")) : m_program(std::move(program)) {}

    void openFile(const QString& path, QObject* receiver, Answer answer) override;
    void openUrl(const QUrl& url, QObject* receiver, Answer answer) override;
    void revealPath(const QString& path, QObject* receiver, Answer answer) override;

private:
    void runOpener(const QByteArray& argument, QObject* receiver, Answer answer) const;

    QString m_program;
};

}  // namespace brindlemark::app
