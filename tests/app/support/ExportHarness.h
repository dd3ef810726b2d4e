#pragma once

#include "app/ApplicationRoot.h"

#include <QString>

class QWidget;

namespace brindlemark::apptest {

// Chooses the source at `path` as the selection sheet does, loads it with the
// engine's load function and shows its folder tree in the window, every
// folder ticked.
void loadSource(app::ApplicationRoot& app, const QString& path);

enum TickChoice { TickNothing, TickContainers };
// Leaves ticked nothing, or only the container folders (no mail, contacts or calendar).
void tickOnly(app::ApplicationRoot& app, TickChoice choice);

// Clicks the check box of the shown row whose folder is named `name`.
void clickCheckBoxOfRow(app::ApplicationRoot& app, const QString& name);

// The toolbar's Convert button, as the user clicks it.
QWidget* convertButton(app::ApplicationRoot& app);

// Exports the ticked folders into MBOX files below `destination` as a user
// does (the format chosen, Convert clicked, the folder panel answered), and
// closes the report sheet.
void exportAsMbox(app::ApplicationRoot& app, const QString& destination);

}  // namespace brindlemark::apptest
