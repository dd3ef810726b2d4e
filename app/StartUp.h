#pragma once

#include <QString>

class QApplication;

namespace brindlemark::app {

class UserDefaults;

// The application's name, organisation and version, as the desktop and the
// window titles show them ("Brindlemark").
void applyApplicationIdentity();

// The settings file of a normal run: "Brindlemark.ini" in the user's
// configuration folder for the program (XDG_CONFIG_HOME is honoured).
QString defaultSettingsFilePath();

// The start-up steps before the window: registers the defaults read from the
// resource "UserDefaults.plist" as the registration domain, stores 250 under
// "NSInitialToolTipDelay" and makes the application's style take its tool-tip
// delay from that default. Returns an empty string, or a sentence naming
// the property list that could not be read (the start goes on without it).
QString startUp(QApplication& application, UserDefaults& defaults);

}  // namespace brindlemark::app
