#include "app/export/ProgressViewController.h"

#include "app/export/ProgressPresenterWrapper.h"
#include "app/platform/Sheet.h"
#include "app/state/AppStateData.h"
#include "app/window/WorkflowStepCompletionHandlerDelegate.h"
#include "app/workers/CoalescingPoster.h"
#include "app/workers/WorkerRunner.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace brindlemark::app {

namespace {

constexpr int kBarSteps = 1000;  // a bar shows tenths of a percent

// The progress sheet: Escape and the window's close button ask to cancel;
// only the controller closes it.
class ProgressSheet : public QDialog {
public:
    ProgressSheet(QWidget* parent, ProgressViewController& controller) : QDialog(parent), m_controller(controller) {}
    void reject() override { m_controller.clickCancel(); }

private:
    ProgressViewController& m_controller;
};

QLabel* plainLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);  // engine texts never render as markup
    return label;
}

// The engine separates lines with CR LF; a label breaks at LF.
QString shownText(const QString& text) {
    QString shown = text;
    return shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void showPercent(QProgressBar* bar, const QVariant& percent) {
    if (!bar) return;
    bool ok = false;
    const double value = percent.toDouble(&ok);
    if (percent.isNull() || !ok || !std::isfinite(value)) {
        bar->reset();
        return;
    }
    bar->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 100.0) * kBarSteps / 100.0)));
}

}  // namespace

ProgressViewController::ProgressViewController(QObject* parent)
    : QObject(parent),
      m_poster(CoalescingPoster::create(this, [this](int field, const QVariant& value) { applyField(field, value); })),
      m_cancelProgress(std::make_shared<std::atomic<bool>>(false)) {}

ProgressViewController::~ProgressViewController() { delete m_sheet.data(); }

void ProgressViewController::post(int field, const QVariant& value) { m_poster->set(field, value); }

void ProgressViewController::flushPosts() { m_poster->flush(); }

void ProgressViewController::applyField(int field, const QVariant& value) {
    switch (field) {
    case ProgressFieldMessage:
        setProgressMessage(value.toString());
        break;
    case ProgressFieldFilePath:
        setFilePath(value.toString());
        break;
    case ProgressFieldCurrentLabel:
        setCurrentProgressLabel(value.toString());
        break;
    case ProgressFieldCurrentValue:
        setCurrentProgressValue(value);
        break;
    case ProgressFieldOverallFoldersLabel:
        setOverallFoldersLabel(value.toString());
        break;
    case ProgressFieldOverallItemsLabel:
        setOverallItemsLabel(value.toString());
        break;
    case ProgressFieldOverallValue:
        setOverallProgressValue(value);
        break;
    default:
        break;
    }
}

void ProgressViewController::setProgressMessage(const QString& text) {
    m_progressMessage = text;
    if (m_messageLabel) m_messageLabel->setText(shownText(text));
}

void ProgressViewController::setFilePath(const QString& text) {
    m_filePath = text;
    if (m_pathLabel) m_pathLabel->setText(text);
}

void ProgressViewController::setCurrentProgressLabel(const QString& text) {
    m_currentProgressLabel = text;
    if (m_currentLabel) m_currentLabel->setText(text);
}

void ProgressViewController::setCurrentProgressValue(const QVariant& percent) {
    m_currentProgressValue = percent;
    showPercent(m_currentBar, percent);
}

void ProgressViewController::setOverallFoldersLabel(const QString& text) {
    m_overallFoldersLabel = text;
    if (m_foldersLabel) m_foldersLabel->setText(text);
}

void ProgressViewController::setOverallItemsLabel(const QString& text) {
    m_overallItemsLabel = text;
    if (m_itemsLabel) m_itemsLabel->setText(text);
}

void ProgressViewController::setOverallProgressValue(const QVariant& percent) {
    m_overallProgressValue = percent;
    showPercent(m_overallBar, percent);
}

void ProgressViewController::buildSheet(QWidget* window) {
    delete m_sheet.data();
    auto* sheet = new ProgressSheet(window, *this);
    sheet->setObjectName(QStringLiteral("ProgressSheet"));
    sheet->setWindowTitle(QStringLiteral("Exporting"));
    sheet->setMinimumWidth(520);

    auto* layout = new QVBoxLayout(sheet);
    m_messageLabel = plainLabel(sheet, "ProgressMessage");
    m_messageLabel->setMinimumHeight(3 * m_messageLabel->fontMetrics().lineSpacing());
    m_messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pathLabel = plainLabel(sheet, "FilePath");
    m_currentLabel = plainLabel(sheet, "CurrentProgressLabel");
    m_currentBar = new QProgressBar(sheet);
    m_currentBar->setObjectName(QStringLiteral("CurrentProgressBar"));
    m_foldersLabel = plainLabel(sheet, "OverallFoldersLabel");
    m_itemsLabel = plainLabel(sheet, "OverallItemsLabel");
    m_overallBar = new QProgressBar(sheet);
    m_overallBar->setObjectName(QStringLiteral("OverallProgressBar"));
    for (QProgressBar* bar : {m_currentBar, m_overallBar})
        bar->setRange(0, kBarSteps);

    layout->addWidget(m_messageLabel);
    layout->addWidget(m_pathLabel);
    layout->addWidget(m_currentLabel);
    layout->addWidget(m_currentBar);
    layout->addWidget(m_foldersLabel);
    layout->addWidget(m_itemsLabel);
    layout->addWidget(m_overallBar);

    auto* buttons = new QDialogButtonBox(sheet);
    m_cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancelButton->setObjectName(QStringLiteral("CancelButton"));
    connect(m_cancelButton, &QPushButton::clicked, this, &ProgressViewController::clickCancel);
    layout->addWidget(buttons);

    m_sheet = sheet;
    // The widgets show the values as they stand.
    setProgressMessage(m_progressMessage);
    setFilePath(m_filePath);
    setCurrentProgressLabel(m_currentProgressLabel);
    setCurrentProgressValue(m_currentProgressValue);
    setOverallFoldersLabel(m_overallFoldersLabel);
    setOverallItemsLabel(m_overallItemsLabel);
    setOverallProgressValue(m_overallProgressValue);
}

void ProgressViewController::beginProgress(QWidget* window) {
    if (!m_sheet || m_sheet->parentWidget() != window) buildSheet(window);
    m_cancelProgress->store(false);
    m_cancelButton->setEnabled(true);
    m_cancelButton->setText(QStringLiteral("Cancel"));
    openSheet(m_sheet);
}

void ProgressViewController::endProgress() {
    disconnect(m_runnerCancel);
    flushPosts();
    if (m_sheet) m_sheet->done(0);
    emit stepCompleted();
    if (m_workflowStepHandler) m_workflowStepHandler->workflowStepCompleted(this);
}

std::vector<std::shared_ptr<qm::IAssetFolder>> ProgressViewController::foldersOf(const SelectedItemList& items) {
    std::vector<std::shared_ptr<qm::IAssetFolder>> folders;
    for (const auto& item : items) {
        if (const auto* node = dynamic_cast<const FolderNodeData*>(item.get()))
            if (auto folder = node->getFolder()) folders.push_back(std::move(folder));
    }
    return folders;
}

bool ProgressViewController::doExport(QWidget* window, AppStateData& state, WorkerRunner& runner) {
    if (runner.isRunning()) return false;
    ExportRequest request;
    request.settings.destination = state.string(QString::fromLatin1(AppStateKeys::ExportPath)).toUtf8().toStdString();
    request.settings.targetFormat =
        static_cast<int32_t>(state.integer(QString::fromLatin1(AppStateKeys::TargetFormatKey)));
    request.settings.mergeContacts = state.boolean(QString::fromLatin1(AppStateKeys::MergeContacts));
    request.settings.mergeCalendar = state.boolean(QString::fromLatin1(AppStateKeys::MergeCalendar));
    request.folders = foldersOf(state.object<SelectedItemList>(QString::fromLatin1(AppStateKeys::SelectedItems)));
    request.exactCounts =
        state.integer(QString::fromLatin1(AppStateKeys::SourceFormatKey)) != qm::StoreKindAppleMailMailbox;

    beginProgress(window);
    // The worker holds the bridges and the state, never this controller.
    auto presenter = std::make_shared<ProgressPresenterWrapper>(*this, request.exactCounts);
    std::shared_ptr<const std::atomic<bool>> sheetCancel = m_cancelProgress;
    const bool started = runner.start([&state, request, presenter, sheetCancel,
                                       makeProvider = m_makeProvider](const WorkerContext& context) {
        auto cancel = std::make_shared<ProgressCancelableWrapper>(sheetCancel, context.cancelFlag());
        const qm::ExportRunResult result = runExportWork(request, presenter, cancel, makeProvider);
        state.setString(QString::fromLatin1(AppStateKeys::ExportPath), QString::fromStdString(result.root));
        state.setString(QString::fromLatin1(AppStateKeys::LogReportPath), QString::fromStdString(result.logPath));
        state.setInteger(QString::fromLatin1(AppStateKeys::ExportResult), result.summary.status);
        state.setString(QString::fromLatin1(AppStateKeys::BriefReportPath), QString::fromStdWString(result.briefText));
    });
    if (!started) {
        m_sheet->done(0);
        return false;
    }
    // Whoever asks the runner to stop this export (quitting), the sheet
    // says so as after its own Cancel.
    disconnect(m_runnerCancel);
    m_runnerCancel = connect(&runner, &WorkerRunner::cancelRequested, this, &ProgressViewController::clickCancel);
    connect(&runner, &WorkerRunner::finished, this, &ProgressViewController::endProgress, Qt::SingleShotConnection);
    emit exportStarted();
    return true;
}

void ProgressViewController::clickCancel() {
    m_cancelProgress->store(true);
    if (m_cancelButton) {
        m_cancelButton->setEnabled(false);
        m_cancelButton->setText(QStringLiteral("Stopping…"));
    }
}

qm::ExportRunResult ProgressViewController::runExportWork(const ExportRequest& request,
                                                          std::shared_ptr<const std::atomic<bool>> alsoCancelled,
                                                          const qm::OutputStoreProviderMaker& makeProvider) {
    return runExportWork(request, std::make_shared<ProgressPresenterWrapper>(*this, request.exactCounts),
                         std::make_shared<ProgressCancelableWrapper>(*this, std::move(alsoCancelled)), makeProvider);
}

qm::ExportRunResult ProgressViewController::runExportWork(const ExportRequest& request,
                                                          const std::shared_ptr<ProgressPresenterWrapper>& presenter,
                                                          const std::shared_ptr<qm::ICancelable>& cancel,
                                                          const qm::OutputStoreProviderMaker& makeProvider) {
    try {
        presenter->reset();
        return qm::runExport(request.settings, request.folders, presenter, cancel, makeProvider);
    } catch (...) {
        // runExport throws nothing; what is left (out of memory) still ends
        // as a failed export with a report, never as the end of the process.
        qm::ExportRunResult failed;
        failed.summary.status = qm::ExportFailed;
        failed.briefText = L"\r\nUnknown error occurred during conversion.\r\nOperation failed.";
        return failed;
    }
}

}  // namespace brindlemark::app
