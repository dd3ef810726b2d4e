#pragma once

#include <QString>
#include <QUrl>

namespace brindlemark::app {

// The desktop's workspace operations: open a file in the application the
// desktop associates with it, open an address with its default handler, and
// show a file or folder in the file manager. Each answers false when the
// desktop refused or nothing could handle the request; none throws.
// The application holds one, made by the composition root; tests record.
class IOpener {
public:
    virtual ~IOpener() = default;
    virtual bool openFile(const QString& path) = 0;
    virtual bool openUrl(const QUrl& url) = 0;
    virtual bool revealPath(const QString& path) = 0;
};

// The desktop's own opener: QDesktopServices for files and addresses; a path
// is revealed through the freedesktop file manager interface (ShowItems over
// the session bus) and, where no file manager answers, by opening its folder.
class DesktopOpener : public IOpener {
public:
    bool openFile(const QString& path) override;
    bool openUrl(const QUrl& url) override;
    bool revealPath(const QString& path) override;
};

}  // namespace brindlemark::app
