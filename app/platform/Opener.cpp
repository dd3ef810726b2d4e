#include "app/platform/Opener.h"

#include "app/workers/UpdateChannel.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace brindlemark::app {

namespace {

// Runs `program` with its one argument, found on PATH, and waits for it.
// True when it ran and exited with status 0.
bool runAndWait(const QByteArray& program, const QByteArray& argument) {
    QByteArray programCopy = program;
    QByteArray argumentCopy = argument;
    char* argv[] = {programCopy.data(), argumentCopy.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, programCopy.constData(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The answer is given on the receiver's thread; with no receiver, on the application's.
QObject* receiverOrApplication(QObject* receiver) { return receiver ? receiver : QCoreApplication::instance(); }

// A request refused before anything ran: answered "not opened", as the
// others are, after the call has returned.
void answerNotOpened(QObject* receiver, const IOpener::Answer& answer) {
    UpdateChannel::create(receiverOrApplication(receiver))->post([answer] { answer(false); });
}

}  // namespace

void DesktopOpener::runOpener(const QByteArray& argument, QObject* receiver, Answer answer) const {
    std::shared_ptr<UpdateChannel> channel = UpdateChannel::create(receiverOrApplication(receiver));
    std::thread([channel, program = QFile::encodeName(m_program), argument, answer = std::move(answer)] {
        const bool opened = runAndWait(program, argument);
        channel->post([answer, opened] { answer(opened); });
    }).detach();
}

void DesktopOpener::openFile(const QString& path, QObject* receiver, Answer answer) {
    // An absolute path: the argument never starts with "-", so it is never read as an option.
    const QString absolute = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (absolute.isEmpty()) {
        answerNotOpened(receiver, answer);
        return;
    }
    runOpener(QFile::encodeName(absolute), receiver, std::move(answer));
}

void DesktopOpener::openUrl(const QUrl& url, QObject* receiver, Answer answer) {
    // An address with a scheme starts with a letter, never with "-".
    if (!url.isValid() || url.scheme().isEmpty()) {
        answerNotOpened(receiver, answer);
        return;
    }
    runOpener(url.toEncoded(), receiver, std::move(answer));
}

void DesktopOpener::revealPath(const QString& path, QObject* receiver, Answer answer) {
    const QFileInfo info(path);
    if (!info.exists()) {
        answerNotOpened(receiver, answer);
        return;
    }
    const QString folder = info.absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFile(folder, receiver, std::move(answer));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), receiverOrApplication(receiver));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [program = m_program, watcher, folder, receiver, answer](QDBusPendingCallWatcher*) {
                         watcher->deleteLater();
                         if (!watcher->isError())
                             answer(true);
                         else
                             DesktopOpener(program).openFile(folder, receiver, answer);
                     });
}

}  // namespace brindlemark::app
