#pragma once

#include "app/views/MailDBViewDnD.h"

#include <QDialog>
#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

namespace brindlemark::app {

class AppStateData;
class IOpener;
class UserDefaults;
class WorkflowStepCompletionHandlerDelegate;

// The source selection sheet: the user's library at "~/Library/Mail" in one
// click, the library picked in the library panel (accepted only when the path
// ends with "Library/Mail" and exists), or any folder picked in the free panel
// (or dropped on the window). Each is taken only when it is a folder that can
// be opened now (lookAtFolder), checked as the selection completes, that is
// just before the load starts and drops the source loaded before. A completed
// selection stores the path under MailFolderPath and reports the step to the
// completion handler. A refused library shows "Failed to Access [User
// Home]/Library/Mail folder." naming the refused path and why (for the
// one-click library that does not exist: that a copy kept elsewhere is opened
// with the free panel's button, named as the sheet labels it; for one that is
// there but cannot be opened, or is not a folder: the cause, as
// folderFailureText words it); a free folder that is gone since it was chosen,
// cannot be opened or is not a folder shows "Error occurred while loading your
// email data." worded by what was found there (FolderAccess.h). A refused
// selection stores and reports nothing: a source loaded before stays, with its
// tree and its ticks.
//
// Sheets and panels are shown on the main window with openSheet; the
// panels are Qt's own file dialogs (never the desktop's), for
// folders, hidden entries shown. GUI thread only.
class OpenDatabaseWindowController : public QObject, public MailDBPathDnDHandler {
    Q_OBJECT
public:
    OpenDatabaseWindowController(AppStateData& state, UserDefaults& defaults, IOpener& opener,
                                 QObject* parent = nullptr);

    void setWorkflowStepCompletionHandler(WorkflowStepCompletionHandlerDelegate* handler) {
        m_workflowStepCompletionHandler = handler;
    }

    // The selection sheet (made on first use) and the panel showing now, if any.
    QDialog* openDatabaseWindow() const { return m_openDatabaseWindow; }
    QFileDialog* activePanel() const { return m_activePanel; }
    QString lastFreeFolder() const { return m_lastFreeFolder; }

    // The library panel's test: the whole path string ends with
    // "Library/Mail" (case-sensitive) and the path exists.
    static bool isAcceptableLibraryFolder(const QString& path);

    // A path dropped on the window, whatever lies there: taken, or refused
    // with its alert, exactly as a folder chosen in the free panel.
    void setPath(const QString& path) override;

public slots:
    void beginDatabaseSelection();
    void clickLoadMailDatabase();
    void clickBrowseLibrary();
    void clickOpen();
    void clickCancel();
    void openGuide();

private:
    QWidget* mainWindow() const;
    // The end of a panel with the chosen path (accepted panels only).
    using PanelEnd = void (OpenDatabaseWindowController::*)(const QString&);
    void beginFolderPanel(const QString& message, const QString& startFolder, const char* name, PanelEnd panelDidEnd);
    void openLibraryPanelDidEnd(const QString& path);
    // Any folder that can be opened is accepted: what it holds is judged when it is loaded.
    void openPanelDidEnd(const QString& path);
    // Ends the selection with a path, or (nullopt path) refuses a library
    // folder with the alert "Failed to Access ...", `refusal` its text.
    void localFolderSelectionCompleted(const std::optional<QString>& path, const QString& refusal = {});

    AppStateData& m_state;
    UserDefaults& m_defaults;
    IOpener& m_opener;
    WorkflowStepCompletionHandlerDelegate* m_workflowStepCompletionHandler = nullptr;
    QPointer<QDialog> m_openDatabaseWindow;
    QPointer<QFileDialog> m_activePanel;
    QString m_lastFreeFolder;
};

}  // namespace brindlemark::app
