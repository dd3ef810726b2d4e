#pragma once

class QDialog;
class QWidget;

namespace brindlemark::app {

// Shows a dialog as a sheet on its parent's top-level window (for a sheet
// over a sheet, the window below both), the application's one way of
// showing a sheet. While any sheet is up on a window, the window's content
// (its central widget and tool bars) takes no input; its menu bar and its
// close request stay live, so Quit and closing the window work over every
// sheet (the window system drops both for a window under a modal dialog,
// which is why a sheet is not a modal dialog). The content takes input again
// when its last sheet hides or goes; only what the sheets disabled is
// enabled again. The desktop keeps the sheet in front of its window.
//
// A sheet shown on a sheet (an alert that a button of the report raised)
// outlives it: when the sheet below closes or goes while it is up, it moves
// onto the nearest window below that is showing and comes to the front
// there, so it is never tied to a window that is gone, behind the window it
// keeps from input. Closing the sheet below stays possible. A sheet asked
// for on a sheet that has closed or is closing (the desktop's late answer to
// a request of the report, after its Ok) is shown there too: openSheet
// places every sheet with sheetParentFor. When one of several sheets on a
// window closes (an alert answered), the one that came up last takes the
// keyboard, unless the user is on another window, never the window they
// keep from input.
void openSheet(QDialog* sheet);

// Where a sheet asked for on `parent` is shown: on `parent` while its window
// shows, else on the nearest window below that shows (a sheet that has
// closed or is closing, however late the request comes, is passed over);
// `parent` itself when no window shows.
QWidget* sheetParentFor(QWidget* parent);

// Brings a window that is up (a sheet, an alert) to the front and gives it
// the keyboard: what the desktop does for a window asked for again.
void bringForward(QWidget* window);

// Whether `sheet` is showing as a sheet on `window`.
bool isSheetUpOn(const QWidget* sheet, const QWidget* window);

}  // namespace brindlemark::app
