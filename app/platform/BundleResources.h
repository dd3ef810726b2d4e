#pragma once

#include <QString>

class QWidget;

namespace brindlemark::app {

class IOpener;

// Full path of the resource file `fileName` ("Database Guide.pdf",
// "UserDefaults.plist") in the resource set, found as the resource locator
// finds it; empty when no search directory holds it.
QString bundleResourcePath(const QString& fileName);

// Opens the resource file `fileName` with the desktop's default application.
// A resource that is missing, or that the desktop does not open, is said in
// an alert sheet on `messageParent` naming the file; never a crash.
// True when the opener took it.
bool openBundleResource(const QString& fileName, IOpener& opener, QWidget* messageParent);

// The alert for a file or address the desktop would not open.
void alertOpenFailed(QWidget* messageParent, const QString& what);

}  // namespace brindlemark::app
