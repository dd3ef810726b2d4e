#include "app/selection/OpenDatabaseWindowController.h"

#include "app/defaults/UserDefaults.h"
#include "app/platform/AlertSheet.h"
#include "app/platform/BundleResources.h"
#include "app/platform/Sheet.h"
#include "app/state/AppStateData.h"
#include "app/store/FolderAccess.h"
#include "app/window/WorkflowStepCompletionHandlerDelegate.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brindlemark::app {

namespace {

QString libraryMailFolder() { return QDir::homePath() + QStringLiteral("/Library/Mail"); }

// The free panel's button on the sheet, as alerts name it too.
QString chooseAnyFolderTitle() { return QStringLiteral("Choose any folder (library, mailbox or mailbox exports)…"); }

// The library panel's refusal of `path`: why, and what to choose instead.
QString libraryFolderRefusal(const QString& path) {
    const FolderAccess found = lookAtFolder(path);
    QString why;
    if (found.kind == FolderAccess::Missing)
        why = QStringLiteral("\"%1\" does not exist.").arg(path);
    else if (!path.endsWith(QStringLiteral("Library/Mail"), Qt::CaseSensitive))
        why = QStringLiteral("\"%1\" is not an Apple Mail library folder.").arg(path);
    else if (!found.reason.isEmpty())
        why = QStringLiteral("\"%1\" could not be opened (%2).").arg(path, found.reason);
    else
        why = QStringLiteral("\"%1\" could not be opened.").arg(path);
    return why + QStringLiteral(" Choose the folder \"Mail\" inside a \"Library\" folder, as in %1.")
                     .arg(libraryMailFolder());
}

QPushButton* addButton(QDialog* sheet, QLayout* layout, const QString& title, const char* name) {
    auto* button = new QPushButton(title, sheet);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    layout->addWidget(button);
    return button;
}

}  // namespace

OpenDatabaseWindowController::OpenDatabaseWindowController(AppStateData& state, UserDefaults& defaults, IOpener& opener,
                                                           QObject* parent)
    : QObject(parent), m_state(state), m_defaults(defaults), m_opener(opener) {}

QWidget* OpenDatabaseWindowController::mainWindow() const { return m_state.mainWindow(); }

bool OpenDatabaseWindowController::isAcceptableLibraryFolder(const QString& path) {
    return path.endsWith(QStringLiteral("Library/Mail"), Qt::CaseSensitive) && QFileInfo::exists(path);
}

void OpenDatabaseWindowController::beginDatabaseSelection() {
    if (!m_openDatabaseWindow) {
        auto* sheet = new QDialog(mainWindow());
        sheet->setObjectName(QStringLiteral("OpenDatabaseWindow"));
        sheet->setWindowTitle(QStringLiteral("Choose your mail"));
        auto* layout = new QVBoxLayout(sheet);
        auto* intro = new QLabel(QStringLiteral("Where is the mail to export?"), sheet);
        layout->addWidget(intro);
        connect(addButton(sheet, layout, QStringLiteral("My Apple Mail library (~/Library/Mail)"),
                          "LoadMailDatabaseButton"),
                &QPushButton::clicked, this, &OpenDatabaseWindowController::clickLoadMailDatabase);
        connect(addButton(sheet, layout, QStringLiteral("Choose a Library/Mail folder…"), "BrowseLibraryButton"),
                &QPushButton::clicked, this, &OpenDatabaseWindowController::clickBrowseLibrary);
        connect(addButton(sheet, layout, chooseAnyFolderTitle(), "OpenFolderButton"),
                &QPushButton::clicked, this, &OpenDatabaseWindowController::clickOpen);
        auto* row = new QHBoxLayout;
        layout->addLayout(row);
        connect(addButton(sheet, row, QStringLiteral("Where is my mail?"), "GuideButton"), &QPushButton::clicked, this,
                &OpenDatabaseWindowController::openGuide);
        row->addStretch();
        connect(addButton(sheet, row, QStringLiteral("Cancel"), "CancelButton"), &QPushButton::clicked, this,
                &OpenDatabaseWindowController::clickCancel);
        // Escape and the close button cancel as the Cancel button does.
        connect(sheet, &QDialog::rejected, this, &OpenDatabaseWindowController::clickCancel);
        m_openDatabaseWindow = sheet;
    }
    if (!m_openDatabaseWindow->isVisible()) openSheet(m_openDatabaseWindow);
}

void OpenDatabaseWindowController::clickCancel() {
    if (m_openDatabaseWindow && m_openDatabaseWindow->isVisible()) m_openDatabaseWindow->hide();
}

void OpenDatabaseWindowController::clickLoadMailDatabase() {
    // Only a Mac has this folder, unless the user put a copy there.
    const QString library = libraryMailFolder();
    const FolderAccess found = lookAtFolder(library);
    if (found.kind == FolderAccess::Missing) {
        localFolderSelectionCompleted(
            std::nullopt,
            QStringLiteral("The folder\n%1\ndoes not exist. Apple Mail keeps its mail there on a Mac. To open a copy "
                           "of it kept elsewhere, such as on another disk or in a backup, click Open, then \"%2\".")
                .arg(library, chooseAnyFolderTitle()));
        return;
    }
    // There but not to be opened (refused, or not a folder): nothing to load.
    if (found.kind != FolderAccess::Readable) {
        localFolderSelectionCompleted(std::nullopt, folderFailureText(library, found));
        return;
    }
    localFolderSelectionCompleted(library);
}

void OpenDatabaseWindowController::beginFolderPanel(const QString& message, const QString& startFolder,
                                                    const char* name, PanelEnd panelDidEnd) {
    if (m_activePanel) return;  // one panel at a time
    auto* panel = new QFileDialog(mainWindow(), message, startFolder);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setFileMode(QFileDialog::Directory);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFilter(panel->filter() | QDir::Hidden);
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Open"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Only an accepted panel goes on; a cancelled one changes nothing.
    connect(panel, &QDialog::finished, this, [this, panel, panelDidEnd](int returnCode) {
        const QStringList chosen = panel->selectedFiles();
        if (returnCode == QDialog::Accepted && !chosen.isEmpty()) (this->*panelDidEnd)(chosen.front());
    });
    m_activePanel = panel;
    openSheet(panel);
}

void OpenDatabaseWindowController::clickBrowseLibrary() {
    clickCancel();
    // The library panel opens at the library, or at home where there is none.
    const QString start = QFileInfo(libraryMailFolder()).isDir() ? libraryMailFolder() : QDir::homePath();
    beginFolderPanel(QStringLiteral("Click on Open button to load your \"Library/Mail\" folder."), start,
                     "LibraryPanel", &OpenDatabaseWindowController::openLibraryPanelDidEnd);
}

void OpenDatabaseWindowController::openLibraryPanelDidEnd(const QString& path) {
    if (!isAcceptableLibraryFolder(path)) {
        localFolderSelectionCompleted(std::nullopt, libraryFolderRefusal(path));
        return;
    }
    const FolderAccess found = lookAtFolder(path);
    if (found.kind != FolderAccess::Readable) {
        localFolderSelectionCompleted(std::nullopt, folderFailureText(path, found));
        return;
    }
    m_defaults.setObject(QString::fromLatin1(DefaultsKeys::MailLibraryFolderBookMark), path);
    m_defaults.synchronize();
    localFolderSelectionCompleted(path);
}

void OpenDatabaseWindowController::clickOpen() {
    clickCancel();
    const QString start = m_lastFreeFolder.isEmpty() ? QDir::homePath() : m_lastFreeFolder;
    beginFolderPanel(QStringLiteral("Select the Mail Folder or Exported Mailbox root."), start, "FreeFolderPanel",
                     &OpenDatabaseWindowController::openPanelDidEnd);
}

void OpenDatabaseWindowController::setPath(const QString& path) { openPanelDidEnd(path); }

void OpenDatabaseWindowController::openPanelDidEnd(const QString& path) {
    // Any folder that can be opened: what it holds is judged when it is loaded.
    const FolderAccess found = lookAtFolder(path);
    if (found.kind != FolderAccess::Readable) {
        // Gone since it was chosen, refused, or not a folder: nothing is
        // loaded, and a source loaded before stays, with the path it was
        // chosen at.
        clickCancel();
        beginLoadFailureAlert(mainWindow(), path, found);
        return;
    }
    m_lastFreeFolder = path;
    localFolderSelectionCompleted(path);
}

void OpenDatabaseWindowController::localFolderSelectionCompleted(const std::optional<QString>& path,
                                                                 const QString& refusal) {
    clickCancel();
    if (path) {
        m_state.setString(QString::fromLatin1(AppStateKeys::MailFolderPath), *path);
        if (m_workflowStepCompletionHandler) m_workflowStepCompletionHandler->workflowStepCompleted(this);
        return;
    }
    beginAlertSheet(mainWindow(), QStringLiteral("Failed to Access [User Home]/Library/Mail folder."), refusal);
}

void OpenDatabaseWindowController::openGuide() {
    openBundleResource(QStringLiteral("Database Guide.pdf"), m_opener, mainWindow());
}

}  // namespace brindlemark::app
