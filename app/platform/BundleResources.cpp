#include "app/platform/BundleResources.h"

#include "app/platform/AlertSheet.h"
#include "app/platform/Opener.h"
#include "platform/resources/ResourceLocator.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>
#include <QStringList>

namespace brindlemark::app {

QString bundleResourcePath(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString name = dot > 0 ? fileName.left(dot) : fileName;
    const QString type = dot > 0 ? fileName.mid(dot + 1) : QString();
    return QString::fromStdString(platform::pathForResource(name.toStdString(), type.toStdString()));
}

bool openBundleResource(const QString& fileName, IOpener& opener, QWidget* messageParent) {
    const QString path = bundleResourcePath(fileName);
    if (path.isEmpty()) {
        QStringList dirs;
        for (const std::string& dir : platform::resourceSearchDirectories())
            dirs << QString::fromStdString(dir);
        beginAlertSheet(messageParent, QStringLiteral("The file \"%1\" could not be found.").arg(fileName),
                        QStringLiteral("%1 looks for its resources in:\n%2")
                            .arg(QCoreApplication::applicationName(), dirs.join(QLatin1Char('\n'))));
        return false;
    }
    opener.openFile(path, messageParent, alertIfNotOpened(messageParent, path));
    return true;
}

void alertOpenFailed(QWidget* messageParent, const QString& what) {
    beginAlertSheet(messageParent, QStringLiteral("\"%1\" could not be opened.").arg(what),
                    QStringLiteral("No application could open it. The guides need a PDF viewer, the log report a "
                                   "text editor, folders a file manager and addresses a web browser."));
}

std::function<void(bool)> alertIfNotOpened(QWidget* messageParent, const QString& what) {
    // A window that has gone by the time the answer comes is not replaced.
    return [parent = QPointer<QWidget>(messageParent), hadParent = messageParent != nullptr, what](bool opened) {
        if (!opened && (parent || !hadParent)) alertOpenFailed(parent, what);
    };
}

}  // namespace brindlemark::app
