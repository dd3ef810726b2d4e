#pragma once

#include <QString>
#include <QStringList>

class QMessageBox;
class QWidget;

namespace brindlemark::app {

// An alert shown as a sheet: a message box on `parent` shown with openSheet
// (the event loop goes on; with no parent, an application-modal box),
// deleted when it closes. Its message and informative text are shown as
// plain text, so names, paths and report text never render as markup. The
// first button is the default one.
// Returns the box, already showing.
QMessageBox* beginAlertSheet(QWidget* parent, const QString& message, const QString& informativeText,
                             const QStringList& buttons = {QStringLiteral("Ok")});

}  // namespace brindlemark::app
