#include "app/window/MainWindowController.h"

#include "app/AppDelegate.h"
#include "app/defaults/UserDefaults.h"
#include "app/export/ProgressViewController.h"
#include "app/export/ReportWindowController.h"
#include "app/platform/AlertSheet.h"
#include "app/platform/BundleResources.h"
#include "app/platform/Sheet.h"
#include "app/platform/StickySheet.h"
#include "app/selection/OpenDatabaseWindowController.h"
#include "app/state/AppStateData.h"
#include "app/store/StoreContentViewController.h"
#include "app/window/LicenseAgreementController.h"
#include "app/workers/WorkerRunner.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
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

#include <algorithm>

namespace brindlemark::app {

namespace {
constexpr char kTagProperty[] = "toolbarItemTag";

// The folder as the file system names it: links resolved where it exists,
// else its absolute path made clean.
QString resolvedFolder(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}
}  // namespace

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
    // Ctrl+Q, whatever the platform's key scheme (some have no Quit key), and
    // from every window of the application, a sheet too.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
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
    m_formatChooser = new QComboBox(m_mainToolbar);
    m_formatChooser->setObjectName(QStringLiteral("OutputFormatChooser"));
    m_formatChooser->addItems(outputFormatLabels());
    m_formatChooser->setToolTip(QStringLiteral("The format to export the ticked mailboxes to"));
    connect(m_formatChooser, &QComboBox::currentIndexChanged, this, [this](int index) { m_outputFormatIndex = index; });
    m_mainToolbar->addWidget(m_formatChooser);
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
    if (sender && sender == m_controllers.progressViewController) {
        // An export has ended: the report opens after the current event,
        // unless the application is quitting.
        if (!m_terminating && m_controllers.reportWindowController)
            QTimer::singleShot(0, m_controllers.reportWindowController, [this] {
                if (!m_terminating) m_controllers.reportWindowController->beginReport(&m_mainWindow, m_state);
            });
        return;
    }
    if (sender && sender == m_controllers.openDatabaseWindowController) {
        if (m_controllers.storeContentViewController)
            m_controllers.storeContentViewController->loadStore(
                m_state.string(QString::fromLatin1(AppStateKeys::MailFolderPath)));
        m_hasOpenFiles = true;
        updateToolbarItems();
    }
}

const QStringList& MainWindowController::outputFormatLabels() {
    static const QStringList labels = {
        QStringLiteral("Outlook for Mac archive (.rge)"),
        QStringLiteral("EML files for Thunderbird"),
        QStringLiteral("MBOX files"),
        QStringLiteral("EML files in the mailbox folders"),
    };
    return labels;
}

int MainWindowController::targetFormatForIndex(const QVariant& outputFormatIndex) {
    switch (outputFormatIndex.isValid() ? outputFormatIndex.toInt() : 0) {
    case 0:
        return 2;
    case 1:
        return 12;
    case 2:
        return 5;
    default:
        return 6;
    }
}

void MainWindowController::setOutputFormatIndex(const QVariant& index) {
    m_outputFormatIndex = index;
    const int shown = index.isValid() ? index.toInt() : 0;
    if (m_formatChooser && shown >= 0 && shown < m_formatChooser->count()) m_formatChooser->setCurrentIndex(shown);
}

void MainWindowController::clickConvert() {
    emit convertRequested();
    if (m_savePanel || m_runner.isRunning()) return;
    // Only folders of mail, contacts or calendar are exported: a selection
    // of containers alone exports nothing, unless one of them holds what its
    // load could not read (an account, a version directory that could not be
    // listed): the export names it in the report and the log, and ends
    // completed with errors, as the load's alert said it would.
    SelectedItemList items;
    if (m_controllers.storeContentViewController) items = m_controllers.storeContentViewController->getSelectedItems();
    const bool exportable = std::any_of(items.begin(), items.end(), [](const auto& item) {
        const int32_t type = item ? item->_folderType() : 0;
        return type == 4 || type == 2 || type == 1 || (item && item->hasUnreadableParts());
    });
    if (!exportable) {
        beginAlertSheet(&m_mainWindow, QStringLiteral("No folder for processing !"), QString(), {QStringLiteral("Ok")});
        return;
    }
    startExport();
}

void MainWindowController::startExport() {
    StoreContentViewController* storeView = m_controllers.storeContentViewController;
    m_state.setObject(QString::fromLatin1(AppStateKeys::SelectedItems),
                      storeView ? storeView->getSelectedItems() : SelectedItemList());
    m_state.setBoolean(QString::fromLatin1(AppStateKeys::MergeContacts), storeView && storeView->mergeContacts());
    m_state.setBoolean(QString::fromLatin1(AppStateKeys::MergeCalendar), storeView && storeView->mergeCalendar());
    m_state.setInteger(QString::fromLatin1(AppStateKeys::TargetFormatKey), targetFormatForIndex(m_outputFormatIndex));
    chooseSavePath();
}

QString MainWindowController::lastDestination() const {
    if (!m_lastDestination.isEmpty()) return m_lastDestination;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

void MainWindowController::chooseSavePath() {
    if (m_savePanel) return;
    auto* panel =
        new QFileDialog(&m_mainWindow, QStringLiteral("Select a folder to save exported data:"), lastDestination());
    panel->setObjectName(QStringLiteral("SavePanel"));
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Save"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &QDialog::finished, this, [this, panel](int code) { savePanelDidEnd(panel, code); });
    m_savePanel = panel;
    openSheet(panel);
}

bool MainWindowController::isInsideSource(const QString& destination, const QString& source) {
    if (destination.isEmpty() || source.isEmpty()) return false;
    const QString dest = resolvedFolder(destination);
    QString src = resolvedFolder(source);
    if (dest == src) return true;
    if (!src.endsWith(QLatin1Char('/'))) src += QLatin1Char('/');
    return dest.startsWith(src);
}

void MainWindowController::savePanelDidEnd(QFileDialog* panel, int returnCode) {
    const QString chosen = panel ? panel->selectedFiles().value(0) : QString();
    if (returnCode != QDialog::Accepted || chosen.isEmpty()) return;
    const QString source = m_state.string(QString::fromLatin1(AppStateKeys::MailFolderPath));
    if (isInsideSource(chosen, source)) {
        beginAlertSheet(&m_mainWindow, QStringLiteral("The exported data cannot be saved inside the source folder."),
                        QStringLiteral("%1 never writes into the mail it reads. Choose a folder outside:\n%2")
                            .arg(m_appName, source));
        return;
    }
    m_lastDestination = chosen;
    m_state.setString(QString::fromLatin1(AppStateKeys::ExportPath), chosen);
    if (m_controllers.progressViewController)
        m_controllers.progressViewController->doExport(&m_mainWindow, m_state, m_runner);
}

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
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel(
        QStringLiteral("%1 is finishing the work in hand and quits when it is done.").arg(m_appName), sheet));
    auto* busy = new QProgressBar(sheet);
    busy->setRange(0, 0);
    layout->addWidget(busy);
    m_finishingSheet = sheet;
    openSheet(sheet);
    connect(
        &m_runner, &WorkerRunner::finished, this,
        [this] {
            if (m_finishingSheet) m_finishingSheet->hide();
            if (m_quit) m_quit();
        },
        Qt::SingleShotConnection);
}

}  // namespace brindlemark::app
