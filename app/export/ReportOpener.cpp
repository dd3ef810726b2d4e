#include "app/export/ReportOpener.h"

#include "platform/resources/ResourceLocator.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QStringList>
#include <QUrl>

namespace brindlemark::app {

bool DesktopReportOpener::openFile(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool DesktopReportOpener::revealPath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
        if (bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return openFile(info.absolutePath());
}

bool openResourceFile(const QString& fileName, IReportOpener& opener, QWidget* messageParent)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString name = dot > 0 ? fileName.left(dot) : fileName;
    const QString type = dot > 0 ? fileName.mid(dot + 1) : QString();
    const QString path =
        QString::fromStdString(platform::pathForResource(name.toStdString(), type.toStdString()));
    if (path.isEmpty()) {
        alertOnSheet(messageParent, QStringLiteral("The file \"%1\" could not be found.").arg(fileName), QString());
        return false;
    }
    if (!opener.openFile(path)) {
        alertOnSheet(messageParent, QStringLiteral("\"%1\" could not be opened.").arg(path),
                     QStringLiteral("No application of the desktop took it."));
        return false;
    }
    return true;
}

void alertOnSheet(QWidget* parent, const QString& message, const QString& informativeText)
{
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("AlertSheet"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(message);
    box->setInformativeText(informativeText);
    for (QLabel* label : box->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    box->setDefaultButton(box->addButton(QStringLiteral("Ok"), QMessageBox::AcceptRole));
    box->open();
}

}  // namespace brindlemark::app
