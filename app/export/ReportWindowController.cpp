#include "app/export/ReportWindowController.h"

#include "app/platform/AlertSheet.h"
#include "app/platform/BundleResources.h"
#include "app/platform/Opener.h"
#include "app/platform/Sheet.h"
#include "app/state/AppStateData.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brindlemark::app {

namespace {

QLabel* plainLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

}  // namespace

ReportWindowController::ReportWindowController(IOpener& opener, QObject* parent) : QObject(parent), m_opener(opener) {}

ReportWindowController::~ReportWindowController() { delete m_reportWindow.data(); }

QString ReportWindowController::titleForResult(qint64 exportResult) {
    switch (exportResult) {
    case 0:
        return QStringLiteral("Operation Completed Successfully.");
    case 1:
        return QStringLiteral("Operation aborted. Data was Partially exported.");
    case 3:
        return QStringLiteral("Operation Completed with acceptable errors.");
    default:
        return QStringLiteral("Operation failed.");
    }
}

QString ReportWindowController::guideForTarget(qint64 targetFormat) {
    if (targetFormat == 2) return QStringLiteral("Outlook Import Guide.pdf");
    if (targetFormat == 12) return QStringLiteral("Thunderbird Import Guide EML.pdf");
    return QString();
}

void ReportWindowController::buildSheet(QWidget* window) {
    delete m_reportWindow.data();
    auto* sheet = new QDialog(window);
    sheet->setObjectName(QStringLiteral("ReportSheet"));
    sheet->setWindowTitle(QStringLiteral("Report"));
    sheet->resize(600, 460);

    auto* layout = new QVBoxLayout(sheet);
    m_titleLabel = plainLabel(sheet, "ReportTitle");
    QFont titleFont = m_titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    m_titleLabel->setFont(titleFont);
    m_reportView = new QPlainTextEdit(sheet);
    m_reportView->setObjectName(QStringLiteral("Report"));
    m_reportView->setReadOnly(true);  // read-only text stays selectable
    m_reportView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_footer1Label = plainLabel(sheet, "Footer1");
    m_footer2Label = plainLabel(sheet, "Footer2");
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_reportView, 1);
    layout->addWidget(m_footer1Label);
    layout->addWidget(m_footer2Label);

    auto* buttons = new QDialogButtonBox(sheet);
    m_locateButton = buttons->addButton(QStringLiteral("Show Exported Data"), QDialogButtonBox::ActionRole);
    m_locateButton->setObjectName(QStringLiteral("LocateOutputButton"));
    m_logButton = buttons->addButton(QStringLiteral("Open Log Report"), QDialogButtonBox::ActionRole);
    m_logButton->setObjectName(QStringLiteral("OpenLogReportButton"));
    m_okButton = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    m_okButton->setObjectName(QStringLiteral("OkButton"));
    m_okButton->setDefault(true);
    connect(m_locateButton, &QPushButton::clicked, this, &ReportWindowController::locateOutput);
    connect(m_logButton, &QPushButton::clicked, this, &ReportWindowController::openLogReport);
    connect(m_okButton, &QPushButton::clicked, this, &ReportWindowController::clickOk);
    layout->addWidget(buttons);
    m_reportWindow = sheet;
}

void ReportWindowController::beginReport(QWidget* window, const ReportValues& values) {
    m_exportPath = values.exportPath;
    m_logReportPath = values.logReportPath;
    m_report = values.briefText;
    m_report.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    m_canLocateOutput = !m_exportPath.isEmpty() && QFileInfo(m_exportPath).isDir();
    m_footer1 = m_canLocateOutput ? QStringLiteral("Exported Data is saved at following path:\n%1").arg(m_exportPath)
                                  : QStringLiteral("No export folder was created, so no data was saved.");
    m_canOpenLogReport = !m_logReportPath.isEmpty() && QFileInfo(m_logReportPath).isFile();
    if (m_canOpenLogReport)
        m_footer2 = QStringLiteral("A detailed Log Report is saved at following path:\n%1").arg(m_logReportPath);
    else if (!m_logReportPath.isEmpty())
        m_footer2 =
            QStringLiteral("The detailed Log Report could not be written at following path:\n%1").arg(m_logReportPath);
    else
        m_footer2 = QStringLiteral("No detailed Log Report was written.");
    m_reportTitle = titleForResult(values.exportResult);

    if (!m_reportWindow || m_reportWindow->parentWidget() != window) buildSheet(window);
    m_titleLabel->setText(m_reportTitle);
    m_reportView->setPlainText(m_report);
    m_footer1Label->setText(m_footer1);
    m_footer2Label->setText(m_footer2);
    m_locateButton->setVisible(m_canLocateOutput);
    m_logButton->setVisible(m_canOpenLogReport);
    openSheet(m_reportWindow);

    const QString guide = guideForTarget(values.targetFormat);
    if (!guide.isEmpty()) openBundleResource(guide, m_opener, m_reportWindow);
}

void ReportWindowController::beginReport(QWidget* window, const AppStateData& state) {
    ReportValues values;
    values.exportResult = state.integer(QString::fromLatin1(AppStateKeys::ExportResult));
    values.briefText = state.string(QString::fromLatin1(AppStateKeys::BriefReportPath));
    values.exportPath = state.string(QString::fromLatin1(AppStateKeys::ExportPath));
    values.logReportPath = state.string(QString::fromLatin1(AppStateKeys::LogReportPath));
    values.targetFormat = state.integer(QString::fromLatin1(AppStateKeys::TargetFormatKey));
    beginReport(window, values);
}

void ReportWindowController::locateOutput() {
    if (!m_canLocateOutput) return;
    m_opener.revealPath(m_exportPath, m_reportWindow, alertIfNotOpened(m_reportWindow, m_exportPath));
}

void ReportWindowController::openLogReport() {
    if (!m_canOpenLogReport) return;
    m_opener.openFile(m_logReportPath, m_reportWindow, alertIfNotOpened(m_reportWindow, m_logReportPath));
}

void ReportWindowController::clickOk() {
    if (m_reportWindow) m_reportWindow->done(0);
}

}  // namespace brindlemark::app
