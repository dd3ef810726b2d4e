#include "app/ApplicationRoot.h"

#include "app/AppDelegate.h"
#include "app/defaults/UserDefaults.h"
#include "app/export/ProgressViewController.h"
#include "app/export/ReportWindowController.h"
#include "app/platform/Opener.h"
#include "app/selection/OpenDatabaseWindowController.h"
#include "app/state/AppStateData.h"
#include "app/store/StoreContentViewController.h"
#include "app/views/MailDBViewDnD.h"
#include "app/window/LicenseAgreementController.h"
#include "app/window/MainWindowController.h"
#include "app/workers/WorkerRunner.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QVBoxLayout>

#include <stdexcept>

namespace brindlemark::app {

ApplicationRoot::ApplicationRoot(const Options& options)
    : m_defaults(options.defaults), m_opener(options.opener ? options.opener : std::make_shared<DesktopOpener>()) {
    if (!m_defaults) throw std::invalid_argument("ApplicationRoot: no user defaults given");
    std::function<void()> quit = options.quit ? options.quit : [] { QCoreApplication::exit(0); };

    m_state = std::make_unique<AppStateData>();
    m_runner = std::make_unique<WorkerRunner>();
    m_mainWindow = std::make_unique<QMainWindow>();
    m_mainWindow->setObjectName(QStringLiteral("MainWindow"));
    m_mainWindow->resize(820, 560);
    m_state->setMainWindow(m_mainWindow.get());

    // The store view fills the window, inside the folder drop target.
    m_storeContentViewController = std::make_unique<StoreContentViewController>(*m_state, *m_runner);
    m_dropTarget = new MailDBViewDnD(m_mainWindow.get());
    m_dropTarget->setObjectName(QStringLiteral("MailDBViewDnD"));
    auto* layout = new QVBoxLayout(m_dropTarget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_storeContentViewController->view());
    m_mainWindow->setCentralWidget(m_dropTarget);

    m_appDelegate = std::make_unique<AppDelegate>(*m_opener, m_mainWindow.get());
    m_openDatabaseWindowController = std::make_unique<OpenDatabaseWindowController>(*m_state, *m_defaults, *m_opener);
    m_mainWindowController =
        std::make_unique<MainWindowController>(*m_mainWindow, *m_defaults, *m_state, *m_opener, *m_runner, quit);
    MainWindowController* mainController = m_mainWindowController.get();
    m_licenseAgreementController = std::make_unique<LicenseAgreementController>(
        *m_state, *m_defaults, [mainController] { mainController->terminate(); });

    m_openDatabaseWindowController->setWorkflowStepCompletionHandler(mainController);
    m_progressViewController = std::make_unique<ProgressViewController>();
    m_progressViewController->setWorkflowStepHandler(mainController);
    m_reportWindowController = std::make_unique<ReportWindowController>(*m_opener);
    m_dropTarget->setController(m_openDatabaseWindowController.get());
    m_mainWindowController->awakeFromNib({m_storeContentViewController.get(), m_openDatabaseWindowController.get(),
                                          m_licenseAgreementController.get(), m_appDelegate.get(),
                                          m_progressViewController.get(), m_reportWindowController.get()});
}

ApplicationRoot::~ApplicationRoot() {
    m_mainWindow->removeEventFilter(m_mainWindowController.get());
    m_mainWindow.reset();
}

}  // namespace brindlemark::app
