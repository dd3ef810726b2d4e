#pragma once

// What stands between the application and a chosen source folder, found by
// looking at the folder as it is now, and the alert of a load that failed
// worded by it. The alerts about a chosen or loaded folder name the cause
// met (it does not exist, permission was refused, ...) and guess at
// permission only where permission was refused.
//
// GUI thread only (the alert); lookAtFolder may run anywhere.

#include <QString>

#include <string>

class QWidget;

namespace brindlemark::app {

struct FolderAccess {
    enum Kind {
        Readable,  // a folder that can be listed
        Missing,   // nothing there: the path, or a folder on the way to it, does not exist
        Refused,   // permission refused, to the folder or to a folder on the way to it
        Failed,    // not a folder, or another failure
    };
    Kind kind = Readable;
    QString reason;  // the system's words for the failure ("No such file or directory"); empty when Readable
};

// Looks at the folder at `path` now, links followed: its status, then a
// listing of it (opened and closed, nothing read).
FolderAccess lookAtFolder(const QString& path);

// Whether the system's words for a failure (UnreadablePath::reason,
// FolderAccess::reason) say that permission was refused.
bool isPermissionReason(const std::string& reason);

// What stands between the user and the source chosen at `path`, worded by
// what was found there: a folder that does not exist is said to be missing;
// otherwise the folder is named with the system's words for the cause, and
// permission is guessed at only when it was refused.
QString folderFailureText(const QString& path, const FolderAccess& found);

// The alert "Error occurred while loading your email data." for the source
// chosen at `path`, its text folderFailureText.
void beginLoadFailureAlert(QWidget* window, const QString& path, const FolderAccess& found);

}  // namespace brindlemark::app
