#pragma once

#include "app/ApplicationRoot.h"
#include "app/defaults/UserDefaults.h"
#include "app/platform/Opener.h"
#include "tests/support/TempDir.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QAction;
class QFileDialog;
class QMessageBox;

namespace brindlemark::apptest {

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_saved;
};

// The opener seam of the tests: records every request, answers `result` at
// once, or, while `holding`, when answerHeld() is called (as the desktop's
// opener answers once its program has exited).
class RecordingOpener : public app::IOpener {
public:
    void openFile(const QString& path, QObject*, Answer answer) override {
        files << path;
        give(std::move(answer));
    }
    void openUrl(const QUrl& url, QObject*, Answer answer) override {
        urls << url;
        give(std::move(answer));
    }
    void revealPath(const QString& path, QObject*, Answer answer) override {
        revealed << path;
        give(std::move(answer));
    }
    // Gives `result` to the requests held so far, in the order they came.
    void answerHeld() {
        const QList<Answer> answers = std::exchange(held, {});
        for (const Answer& answer : answers)
            answer(result);
    }

    bool result = true;
    bool holding = false;
    QStringList files;
    QList<QUrl> urls;
    QStringList revealed;
    QList<Answer> held;

private:
    void give(Answer answer) {
        if (holding)
            held << std::move(answer);
        else
            answer(result);
    }
};

// A fixture with its own temporary folder, used as HOME and for the settings
// file, and a way to build the whole application through its composition
// root with a recording opener and a counting quit function.
class AppTest : public ::testing::Test {
protected:
    AppTest();
    ~AppTest() override;

    // The application as main builds it, its window shown.
    app::ApplicationRoot& makeRoot(bool agreed = true);

    // A folder below the temporary folder, made with its parents.
    QString makeFolder(const QString& relative) const;
    QString settingsFile() const { return m_settingsFile; }

    testsupport::TempDir tmp;
    std::unique_ptr<ScopedEnv> home;
    std::unique_ptr<app::UserDefaults> defaults;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    // Set before makeRoot: the application gets the desktop's own opener (as
    // main does), not the recording one.
    bool useDesktopOpener = false;
    int quitCalls = 0;
    std::unique_ptr<app::ApplicationRoot> root;

private:
    QString m_settingsFile;
};

// The visible top-level or child widget of type T named `name` below
// `parent`, waited for up to 5 s; null when none shows.
template <class T>
T* waitForVisible(QWidget* parent, const QString& name);

// The folder panel showing on the window, waited for.
QFileDialog* waitForPanel(QWidget* window);
// Answers a folder panel as a user does: types the path and clicks its accept button.
void answerPanel(QFileDialog* panel, const QString& path);
void cancelPanel(QFileDialog* panel);
// The alert sheet showing on the window, waited for.
QMessageBox* waitForAlert(QWidget* window);

// What a drag and drop of URLs on a widget came to.
struct DropOutcome {
    bool enterAccepted = false;
    Qt::DropAction offered = Qt::IgnoreAction;  // at entering, when accepted
    bool dropAccepted = false;
};
// Drags the URLs onto the widget, over it and drops them there, with the
// events the platform sends for a user's drag from the file manager: the
// drop only when the widget took the drag as it moved. `beforeDrop` runs
// between moving and dropping.
DropOutcome dragAndDrop(QWidget* target, const QList<QUrl>& urls, const std::function<void()>& beforeDrop = {});

// The window system's close request on a top-level widget's window, as the
// window manager sends it for its close button; dropped, as there, while a
// modal dialog blocks the window. True when the window accepted it.
bool requestCloseThroughWindowSystem(QWidget* window);
// Chooses "Quit" from the main window's real menu bar as a user does: a
// click on its menu's title through the window system, then a click on the
// item in the menu that opened. False when the menu did not open.
bool chooseQuitFromMenuBar(QWidget* mainWindow);
// The same for any item of the main window's menus.
bool chooseFromMenuBar(QWidget* mainWindow, QAction* item);
// Ctrl+Q typed into `window` (its window's focus widget) through the window system.
void typeQuitShortcut(QWidget* window);

// Saves a grab of the widget as "<name>.png" in the build tree's screenshot folder.
void saveScreenshot(QWidget* widget, const QString& name);

}  // namespace brindlemark::apptest

#include "tests/app/support/AppHarness.inl"
