#pragma once

#include <QString>
#include <QStringList>

class QMessageBox;
class QWidget;

namespace brindlemark::app {

// An alert shown as a sheet: a message box on `parent` shown with openSheet
// (the event loop goes on; with no parent, an application-modal box),
// deleted when it closes. On a `parent` that is a sheet no longer showing,
// the alert and the search for its twin go to the window below
// (sheetParentFor). Its message and informative text are shown as plain
// text, so names, paths and report text never render as markup. The first
// button is the default one.
//
// An alert is never stacked on its twin: while one with the same message,
// informative text and buttons is up on `parent`, that one is brought
// forward (raised and activated) and returned instead of a second. So an
// action asked for again while its alert is up (a menu item chosen twice:
// About, a guide that is missing or that the desktop will not open) leaves
// one alert, which one Ok closes.
// Returns the box, showing.
QMessageBox* beginAlertSheet(QWidget* parent, const QString& message, const QString& informativeText,
                             const QStringList& buttons = {QStringLiteral("Ok")});

}  // namespace brindlemark::app
