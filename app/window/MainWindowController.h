#pragma once

#include "app/window/WorkflowStepCompletionHandlerDelegate.h"

#include <QDialog>
#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QAction;
class QComboBox;

class QMainWindow;
class QToolBar;

namespace brindlemark::app {

class AppDelegate;
class AppStateData;
class IOpener;
class LicenseAgreementController;
class OpenDatabaseWindowController;
class ProgressViewController;
class ReportWindowController;
class StoreContentViewController;
class UserDefaults;
class WorkerRunner;

// Sequences the workflow of the main window: the fixed toolbar (Open; the
// items tagged 2, such as Convert, enabled once a source has been chosen),
// the application and help menus (About and the guides say what they have
// to say in alert sheets; an item chosen again while its alert is up brings
// that alert forward, see beginAlertSheet), the agreement gate at first show
// and at every activation, the completion of a step, and quitting.
//
// Quitting (closing the window, Quit or Ctrl+Q, a termination signal,
// declining the agreement): with no background job the quit function runs
// at once, whatever sheet is up (an alert, a panel, the report, the
// agreement: quitting there accepts nothing). While a job runs (a load or
// an export), its cancel flag is set (the job's own sheet, behind, then
// says it is stopping, its Cancel disabled, as after its own Cancel), a
// sheet says the application is finishing, the event loop goes on, and the
// quit function runs once the job has returned; the window stays until
// then. Sheets leave the menu bar and the close request live (openSheet),
// so both work over any sheet.
// GUI thread only.
class MainWindowController : public QObject, public WorkflowStepCompletionHandlerDelegate {
    Q_OBJECT
public:
    struct Controllers {
        StoreContentViewController* storeContentViewController = nullptr;
        OpenDatabaseWindowController* openDatabaseWindowController = nullptr;
        LicenseAgreementController* licenseAgreementController = nullptr;
        AppDelegate* appDelegate = nullptr;
        ProgressViewController* progressViewController = nullptr;
        ReportWindowController* reportWindowController = nullptr;
    };

    MainWindowController(QMainWindow& mainWindow, UserDefaults& defaults, AppStateData& state, IOpener& opener,
                         WorkerRunner& runner, std::function<void()> quit, QObject* parent = nullptr);

    // Connects the other controllers, then builds the toolbar and menus and
    // sets the titles.
    void awakeFromNib(const Controllers& controllers);

    QString appName() const { return m_appName; }
    QString aboutTitle() const { return m_aboutTitle; }
    QString hideTitle() const { return m_hideTitle; }
    QString quitTitle() const { return m_quitTitle; }
    QToolBar* mainToolbar() const { return m_mainToolbar; }
    bool hasOpenFiles() const { return m_hasOpenFiles; }

    // Enabled state of a toolbar item: one tagged 2 only once a source was chosen.
    bool validateToolbarItem(const QAction* item) const;
    static int toolbarItemTag(const QAction* item);

    void workflowStepCompleted(QObject* sender) override;

    // The output format chooser: its labels in index order, and the target
    // format code of an index (0: 2, 1: 12, 2: 5, any other: 6; unset reads 0).
    static const QStringList& outputFormatLabels();
    static int targetFormatForIndex(const QVariant& outputFormatIndex);
    QVariant outputFormatIndex() const { return m_outputFormatIndex; }
    void setOutputFormatIndex(const QVariant& index);
    QComboBox* formatChooser() const { return m_formatChooser; }

    // The export start: Convert stores the choices (startExport) and asks for
    // the destination in a folder panel (chooseSavePath); an accepted folder
    // outside the source starts the export (savePanelDidEnd).
    void startExport();
    void chooseSavePath();
    void savePanelDidEnd(QFileDialog* panel, int returnCode);
    QFileDialog* savePanel() const { return m_savePanel; }
    // The folder the next destination panel starts in: the last accepted
    // destination, first the Desktop, else home.
    QString lastDestination() const;
    // Whether `destination` is the source folder or lies inside it (links resolved).
    static bool isInsideSource(const QString& destination, const QString& source);

    // The sheet shown while the application waits for a job before quitting.
    QDialog* finishingSheet() const { return m_finishingSheet; }
    bool isTerminating() const { return m_terminating; }

public slots:
    void terminate();
    void openTBImportGuide();
    void openOutlookImportGuide();
    void clickConvert();

signals:
    // Convert was clicked (the export start connects here).
    void convertRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowDidBecomeMain();
    void updateToolbarItems();
    void showAbout();
    QAction* addToolbarItem(const QString& title, int tag, const char* name);

    QMainWindow& m_mainWindow;
    UserDefaults& m_defaults;
    AppStateData& m_state;
    IOpener& m_opener;
    WorkerRunner& m_runner;
    std::function<void()> m_quit;
    Controllers m_controllers;

    QString m_appName, m_aboutTitle, m_hideTitle, m_quitTitle;
    QToolBar* m_mainToolbar = nullptr;
    bool m_hasOpenFiles = false;
    bool m_terminating = false;
    QPointer<QDialog> m_finishingSheet;
    QComboBox* m_formatChooser = nullptr;
    QVariant m_outputFormatIndex;
    QString m_lastDestination;
    QPointer<QFileDialog> m_savePanel;
};

}  // namespace brindlemark::app
