#pragma once

#include <QString>

#include <functional>
#include <memory>

class QMainWindow;

namespace brindlemark::app {

class AppDelegate;
class AppStateData;
class IOpener;
class LicenseAgreementController;
class MailDBViewDnD;
class MainWindowController;
class OpenDatabaseWindowController;
class ProgressViewController;
class ReportWindowController;
class StoreContentViewController;
class UserDefaults;
class WorkerRunner;

// The composition root: makes the main window, the workflow state, the
// controllers and the shared services, and connects them, once, as the
// application's interface file would. main and the tests build the
// application through it alone.
//
// What it is given decides what it touches: the user defaults (with their
// settings file), the opener (the desktop's, or a recording one) and the
// quit function (the application's quit, or a recording one). It keeps no
// reference to anything else outside.
class ApplicationRoot {
public:
    struct Options {
        UserDefaults* defaults = nullptr;  // required; outlives the root
        std::shared_ptr<IOpener> opener;   // default: the desktop's
        std::function<void()> quit;        // default: QCoreApplication::exit(0)
    };

    explicit ApplicationRoot(const Options& options);
    ~ApplicationRoot();
    ApplicationRoot(const ApplicationRoot&) = delete;
    ApplicationRoot& operator=(const ApplicationRoot&) = delete;

    QMainWindow& mainWindow() const { return *m_mainWindow; }
    AppStateData& state() const { return *m_state; }
    UserDefaults& defaults() const { return *m_defaults; }
    IOpener& opener() const { return *m_opener; }
    WorkerRunner& workerRunner() const { return *m_runner; }
    MainWindowController& mainWindowController() const { return *m_mainWindowController; }
    OpenDatabaseWindowController& openDatabaseWindowController() const { return *m_openDatabaseWindowController; }
    LicenseAgreementController& licenseAgreementController() const { return *m_licenseAgreementController; }
    StoreContentViewController& storeContentViewController() const { return *m_storeContentViewController; }
    AppDelegate& appDelegate() const { return *m_appDelegate; }
    ProgressViewController& progressViewController() const { return *m_progressViewController; }
    ReportWindowController& reportWindowController() const { return *m_reportWindowController; }
    MailDBViewDnD& dropTarget() const { return *m_dropTarget; }

private:
    UserDefaults* m_defaults;
    std::shared_ptr<IOpener> m_opener;
    std::unique_ptr<AppStateData> m_state;
    // The window owns the widgets; the runner is destroyed after the window
    // and the controllers (a job still running is waited for there).
    std::unique_ptr<WorkerRunner> m_runner;
    std::unique_ptr<QMainWindow> m_mainWindow;
    MailDBViewDnD* m_dropTarget = nullptr;
    std::unique_ptr<StoreContentViewController> m_storeContentViewController;
    std::unique_ptr<AppDelegate> m_appDelegate;
    std::unique_ptr<OpenDatabaseWindowController> m_openDatabaseWindowController;
    std::unique_ptr<LicenseAgreementController> m_licenseAgreementController;
    std::unique_ptr<ProgressViewController> m_progressViewController;
    std::unique_ptr<ReportWindowController> m_reportWindowController;
    std::unique_ptr<MainWindowController> m_mainWindowController;
};

}  // namespace brindlemark::app
