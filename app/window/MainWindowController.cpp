#include "app/window/MainWindowController.h"

#include "app/AppDelegate.h"
#include "app/defaults/UserDefaults.h"
#include "app/platform/AlertSheet.h"
#include "app/platform/BundleResources.h"
#include "app/platform/StickySheet.h"
#include "app/selection/OpenDatabaseWindowController.h"
#include "app/state/AppStateData.h"
#include "app/store/StoreContentViewController.h"
#include "app/window/LicenseAgreementController.h"
#include "app/workers/WorkerRunner.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace brindlemark::app {

namespace {
constexpr char kTagProperty[] = "toolbarItemTag";
}

MainWindowController::MainWindowController(QMainWindow& mainWindow, UserDefaults& defaults, AppStateData& state,
                                           IOpener& opener, WorkerRunner& runner, std::function<void()> quit,
                                           QObject* parent)
    : QObject(parent),
      m_mainWindow(mainWindow),
      m_defaults(defaults),
      m_state(state),
      m_opener(opener),
      m_runner(runner),
      m_quit(std::move(quit)) {}

void MainWindowController::awakeFromNib(const Controllers& controllers) {
    m_controllers = controllers;
    m_appName = QCoreApplication::applicationName();
    m_aboutTitle = QStringLiteral("About %1").arg(m_appName);
    m_hideTitle = QStringLiteral("Hide %1").arg(m_appName);
    m_quitTitle = QStringLiteral("Quit %1").arg(m_appName);

    QMenu* appMenu = m_mainWindow.menuBar()->addMenu(m_appName);
    appMenu->addAction(m_aboutTitle, this, &MainWindowController::showAbout);
    appMenu->addSeparator();
    QAction* hide = appMenu->addAction(m_hideTitle, &m_mainWindow, &QWidget::showMinimized);
    hide->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    QAction* quit = appMenu->addAction(m_quitTitle, this, &MainWindowController::terminate);
    quit->setObjectName(QStringLiteral("QuitAction"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);

    QMenu* help = m_mainWindow.menuBar()->addMenu(QStringLiteral("Help"));
    if (m_controllers.appDelegate)
        help->addAction(QStringLiteral("%1 Help").arg(m_appName), m_controllers.appDelegate,
                        &AppDelegate::openUserGuide);
    help->addAction(QStringLiteral("Thunderbird Import Guide"), this, &MainWindowController::openTBImportGuide);
    help->addAction(QStringLiteral("Outlook Import Guide"), this, &MainWindowController::openOutlookImportGuide);

    // A fixed toolbar: not movable, floatable or hidden from a context menu.
    m_mainToolbar = new QToolBar(QStringLiteral("Toolbar"), &m_mainWindow);
    m_mainToolbar->setObjectName(QStringLiteral("MainToolbar"));
    m_mainToolbar->setMovable(false);
    m_mainToolbar->setFloatable(false);
    m_mainToolbar->toggleViewAction()->setEnabled(false);
    m_mainToolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_mainWindow.setContextMenuPolicy(Qt::NoContextMenu);
    m_mainWindow.addToolBar(Qt::TopToolBarArea, m_mainToolbar);
    QAction* open = addToolbarItem(QStringLiteral("Open"), 0, "OpenItem");
    if (m_controllers.openDatabaseWindowController)
        connect(open, &QAction::triggered, m_controllers.openDatabaseWindowController,
                &OpenDatabaseWindowController::beginDatabaseSelection);
    QAction* convert = addToolbarItem(QStringLiteral("Convert"), 2, "ConvertItem");
    connect(convert, &QAction::triggered, this, &MainWindowController::clickConvert);
    updateToolbarItems();

    m_mainWindow.setWindowTitle(m_appName);
    m_state.setMainWindow(&m_mainWindow);
    m_mainWindow.installEventFilter(this);
}

QAction* MainWindowController::addToolbarItem(const QString& title, int tag, const char* name) {
    QAction* item = m_mainToolbar->addAction(title);
    item->setObjectName(QString::fromLatin1(name));
    item->setProperty(kTagProperty, tag);
    return item;
}

int MainWindowController::toolbarItemTag(const QAction* item) { return item->property(kTagProperty).toInt(); }

bool MainWindowController::validateToolbarItem(const QAction* item) const {
    return toolbarItemTag(item) != 2 || m_hasOpenFiles;
}

void MainWindowController::updateToolbarItems() {
    for (QAction* item : m_mainToolbar->actions())
        item->setEnabled(validateToolbarItem(item));
}

void MainWindowController::workflowStepCompleted(QObject* sender) {
    if (sender && sender == m_controllers.openDatabaseWindowController) {
        if (m_controllers.storeContentViewController)
            m_controllers.storeContentViewController->loadStore(
                m_state.string(QString::fromLatin1(AppStateKeys::MailFolderPath)));
        m_hasOpenFiles = true;
        updateToolbarItems();
    }
}

void MainWindowController::clickConvert() { emit convertRequested(); }

void MainWindowController::openTBImportGuide() {
    openBundleResource(QStringLiteral("Thunderbird Import Guide EML.pdf"), m_opener, &m_mainWindow);
}

void MainWindowController::openOutlookImportGuide() {
    openBundleResource(QStringLiteral("Outlook Import Guide.pdf"), m_opener, &m_mainWindow);
}

void MainWindowController::showAbout() {
    beginAlertSheet(&m_mainWindow, m_aboutTitle,
                    QStringLiteral("%1 %2\nExports Apple Mail libraries and mailbox exports to mbox files, .eml files "
                                   "and Outlook for Mac archives.")
                        .arg(m_appName, QCoreApplication::applicationVersion()))
        ->setIcon(QMessageBox::Information);
}

void MainWindowController::windowDidBecomeMain() {
    if (m_terminating || !m_controllers.licenseAgreementController) return;
    if (!m_defaults.boolForKey(QString::fromLatin1(DefaultsKeys::LicenseAgreed)))
        m_controllers.licenseAgreementController->beginLicenseAgreement();
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_mainWindow) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
        // No window manager, no activation: the gate is also checked at first
        // show, once the window is up.
        QTimer::singleShot(0, this, &MainWindowController::windowDidBecomeMain);
        break;
    case QEvent::WindowActivate:
        windowDidBecomeMain();
        break;
    case QEvent::Close:
        if (m_runner.isRunning()) {
            event->ignore();
            terminate();
            return true;
        }
        terminate();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void MainWindowController::terminate() {
    if (m_terminating) return;
    m_terminating = true;
    if (!m_runner.isRunning()) {
        if (m_quit) m_quit();
        return;
    }
    m_runner.requestCancel();
    auto* sheet = new StickySheet(&m_mainWindow);
    sheet->setObjectName(QStringLiteral("FinishingSheet"));
    sheet->setWindowTitle(m_quitTitle);
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel(
        QStringLiteral("%1 is finishing the work in hand and quits when it is done.").arg(m_appName), sheet));
    auto* busy = new QProgressBar(sheet);
    busy->setRange(0, 0);
    layout->addWidget(busy);
    m_finishingSheet = sheet;
    sheet->open();
    connect(
        &m_runner, &WorkerRunner::finished, this,
        [this] {
            if (m_finishingSheet) m_finishingSheet->hide();
            if (m_quit) m_quit();
        },
        Qt::SingleShotConnection);
}

}  // namespace brindlemark::app
