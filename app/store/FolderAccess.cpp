#include "app/store/FolderAccess.h"

#include "app/platform/AlertSheet.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

namespace brindlemark::app {

namespace {

// The system's words for an error number, as the engine gives them in its
// notes (std::error_code::message).
std::string systemWords(int error) { return std::generic_category().message(error); }

FolderAccess failure(int error) {
    const QString words = QString::fromStdString(systemWords(error));
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return {FolderAccess::Missing, words};
    case EACCES:
    case EPERM:
        return {FolderAccess::Refused, words};
    default:
        return {FolderAccess::Failed, words};
    }
}

}  // namespace

FolderAccess lookAtFolder(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::stat(name.constData(), &status) != 0) return failure(errno);
    if (!S_ISDIR(status.st_mode)) return {FolderAccess::Failed, QString::fromStdString(systemWords(ENOTDIR))};
    DIR* listing = ::opendir(name.constData());
    if (!listing) return failure(errno);
    ::closedir(listing);
    return {};
}

bool isPermissionReason(const std::string& reason) {
    return reason == systemWords(EACCES) || reason == systemWords(EPERM);
}

QString folderFailureText(const QString& path, const FolderAccess& found) {
    QString text;
    switch (found.kind) {
    case FolderAccess::Missing:
        text = QStringLiteral("The folder\n%1\ndoes not exist. It may have been moved, renamed or removed since it "
                              "was chosen; choose it where it is now.")
                   .arg(path);
        break;
    case FolderAccess::Refused:
        text = QStringLiteral("The mail data in\n%1\ncould not be read (%2). A likely cause is that %3 lacks "
                              "permission to read this folder; check that you can open it, then choose it again.")
                   .arg(path, found.reason, QCoreApplication::applicationName());
        break;
    case FolderAccess::Failed:
        text = QStringLiteral("The mail data in\n%1\ncould not be read (%2).").arg(path, found.reason);
        break;
    case FolderAccess::Readable:
        // Nothing at the folder itself says why.
        text = QStringLiteral("The mail data in\n%1\ncould not be read, although the folder itself can be "
                              "opened. Choose it again to read it once more.")
                   .arg(path);
        break;
    }
    return text;
}

void beginLoadFailureAlert(QWidget* window, const QString& path, const FolderAccess& found) {
    beginAlertSheet(window, QStringLiteral("Error occurred while loading your email data."),
                    folderFailureText(path, found));
}

}  // namespace brindlemark::app
