#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace brindlemark::app {

class IOpener;

// Full path of the resource file `fileName` ("Database Guide.pdf",
// "UserDefaults.plist") in the resource set, found as the resource locator
// finds it; empty when no search directory holds it.
QString bundleResourcePath(const QString& fileName);

// Opens the resource file `fileName` with the desktop's default application.
// A resource that is missing is said at once, one that the desktop does not
// open once the opener has answered, in an alert sheet on `messageParent`
// naming the file; never a crash. False when the resource is missing.
bool openBundleResource(const QString& fileName, IOpener& opener, QWidget* messageParent);

// The alert for a file or address the desktop would not open: it names it
// and says that no application could open it.
void alertOpenFailed(QWidget* messageParent, const QString& what);

// The answer for a request to the opener: an answer of no is said with
// alertOpenFailed on `messageParent`, naming `what`.
std::function<void(bool)> alertIfNotOpened(QWidget* messageParent, const QString& what);

}  // namespace brindlemark::app
