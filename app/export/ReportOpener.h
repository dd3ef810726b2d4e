#pragma once

#include <QString>

class QWidget;

namespace brindlemark::app {

// What the report asks of the desktop: open a file in the application the
// desktop associates with it, and show a file or folder selected in the file
// manager. Each answers false when nothing took the request; none throws.
class IReportOpener {
public:
    virtual ~IReportOpener() = default;
    virtual bool openFile(const QString& path) = 0;
    virtual bool revealPath(const QString& path) = 0;
};

// The desktop's: QDesktopServices for files; a path is revealed through the
// freedesktop file manager interface (ShowItems over the session bus) and,
// where no file manager answers, by opening its parent folder.
class DesktopReportOpener : public IReportOpener {
public:
    bool openFile(const QString& path) override;
    bool revealPath(const QString& path) override;
};

// Opens the resource file `fileName` ("Outlook Import Guide.pdf") with the
// opener; a resource that is missing or not taken is said in an alert sheet
// on `messageParent`. True when the opener took it.
bool openResourceFile(const QString& fileName, IReportOpener& opener, QWidget* messageParent);

// An alert sheet (window-modal, plain text, "Ok") on the parent.
void alertOnSheet(QWidget* parent, const QString& message, const QString& informativeText);

}  // namespace brindlemark::app
