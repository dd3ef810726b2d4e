#include "app/export/ProgressViewController.h"

#include "app/export/ProgressPresenterWrapper.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMetaObject>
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

QLabel* plainLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);  // engine texts never render as markup
    return label;
}

// The engine separates lines with CR LF; a label breaks at LF.
QString shownText(const QString& text)
{
    QString shown = text;
    return shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void showPercent(QProgressBar* bar, const QVariant& percent)
{
    if (!bar)
        return;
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
    : QObject(parent), m_cancelProgress(std::make_shared<std::atomic<bool>>(false))
{
    setPoster([this](int field, const QVariant& value) {
        QMetaObject::invokeMethod(this, [this, field, value] { applyField(field, value); }, Qt::QueuedConnection);
    });
}

ProgressViewController::~ProgressViewController()
{
    delete m_sheet.data();
}

void ProgressViewController::setPoster(Poster poster)
{
    m_poster = std::move(poster);
}

void ProgressViewController::post(int field, const QVariant& value)
{
    if (m_poster)
        m_poster(field, value);
}

void ProgressViewController::applyField(int field, const QVariant& value)
{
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

void ProgressViewController::setProgressMessage(const QString& text)
{
    m_progressMessage = text;
    if (m_messageLabel)
        m_messageLabel->setText(shownText(text));
}

void ProgressViewController::setFilePath(const QString& text)
{
    m_filePath = text;
    if (m_pathLabel)
        m_pathLabel->setText(text);
}

void ProgressViewController::setCurrentProgressLabel(const QString& text)
{
    m_currentProgressLabel = text;
    if (m_currentLabel)
        m_currentLabel->setText(text);
}

void ProgressViewController::setCurrentProgressValue(const QVariant& percent)
{
    m_currentProgressValue = percent;
    showPercent(m_currentBar, percent);
}

void ProgressViewController::setOverallFoldersLabel(const QString& text)
{
    m_overallFoldersLabel = text;
    if (m_foldersLabel)
        m_foldersLabel->setText(text);
}

void ProgressViewController::setOverallItemsLabel(const QString& text)
{
    m_overallItemsLabel = text;
    if (m_itemsLabel)
        m_itemsLabel->setText(text);
}

void ProgressViewController::setOverallProgressValue(const QVariant& percent)
{
    m_overallProgressValue = percent;
    showPercent(m_overallBar, percent);
}

void ProgressViewController::buildSheet(QWidget* window)
{
    delete m_sheet.data();
    auto* sheet = new ProgressSheet(window, *this);
    sheet->setObjectName(QStringLiteral("ProgressSheet"));
    sheet->setWindowTitle(QStringLiteral("Exporting"));
    sheet->setWindowModality(Qt::WindowModal);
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

void ProgressViewController::beginProgress(QWidget* window)
{
    if (!m_sheet || m_sheet->parentWidget() != window)
        buildSheet(window);
    m_cancelProgress->store(false);
    m_cancelButton->setEnabled(true);
    m_cancelButton->setText(QStringLiteral("Cancel"));
    m_sheet->open();
}

void ProgressViewController::endProgress()
{
    if (m_sheet)
        m_sheet->done(0);
    emit stepCompleted();
}

void ProgressViewController::clickCancel()
{
    m_cancelProgress->store(true);
    if (m_cancelButton) {
        m_cancelButton->setEnabled(false);
        m_cancelButton->setText(QStringLiteral("Stopping…"));
    }
}

qm::ExportRunResult ProgressViewController::runExportWork(const ExportRequest& request,
                                                          std::shared_ptr<const std::atomic<bool>> alsoCancelled,
                                                          const qm::OutputStoreProviderMaker& makeProvider)
{
    try {
        auto presenter = std::make_shared<ProgressPresenterWrapper>(*this, request.exactCounts);
        presenter->reset();
        auto cancel = std::make_shared<ProgressCancelableWrapper>(*this, std::move(alsoCancelled));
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
