#pragma once

// The report sheet shown when an export has ended: a title for the outcome,
// the brief report text (plain, scrollable, selectable), where the exported
// data and the detailed log are, and buttons to show the export folder in
// the file manager, open the log and close the sheet. For the two targets
// meant for another mail program (2 and 12) the matching import guide opens
// at every report, whatever the outcome.
//
// The sheet offers only what exists: without an export folder on disk there
// is no button to show it, without a log file no button to open it, and the
// footers say so. A request the desktop refuses is said in an alert over the
// sheet; the sheet stays as it is, and its Ok still closes it: the alert then
// stays up in front of the window until it is answered, and one refused only
// after the Ok comes up on the window (openSheet). GUI thread only.

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace brindlemark::app {

class AppStateData;
class IOpener;

// What one report shows: the export's status (ExportStatus), its brief text,
// its export root and log path (empty when none was made) and its target format.
struct ReportValues {
    qint64 exportResult = 0;
    QString briefText;
    QString exportPath;
    QString logReportPath;
    qint64 targetFormat = 0;
};

class ReportWindowController : public QObject {
    Q_OBJECT
public:
    explicit ReportWindowController(IOpener& opener, QObject* parent = nullptr);
    ~ReportWindowController() override;

    // The title for an export status; a status not known reads as failed.
    static QString titleForResult(qint64 exportResult);
    // The import guide's file name for a target format; empty for none.
    static QString guideForTarget(qint64 targetFormat);

    // Fills the sheet, opens it on the window with open() and opens the
    // import guide of the target format.
    void beginReport(QWidget* window, const ReportValues& values);
    // The same with the values of the last export in the workflow state
    // (ExportResult, BriefReportPath, ExportPath, LogReportPath, TargetFormatKey).
    void beginReport(QWidget* window, const AppStateData& state);

    QString reportTitle() const { return m_reportTitle; }
    QString report() const { return m_report; }
    QString footer1() const { return m_footer1; }
    QString footer2() const { return m_footer2; }
    bool canLocateOutput() const { return m_canLocateOutput; }
    bool canOpenLogReport() const { return m_canOpenLogReport; }

    QDialog* reportWindow() const { return m_reportWindow; }
    QPlainTextEdit* reportView() const { return m_reportView; }
    QPushButton* locateButton() const { return m_locateButton; }
    QPushButton* logButton() const { return m_logButton; }
    QPushButton* okButton() const { return m_okButton; }

public slots:
    void locateOutput();
    void openLogReport();
    void clickOk();

private:
    void buildSheet(QWidget* window);

    IOpener& m_opener;
    QString m_exportPath, m_logReportPath;
    QString m_reportTitle, m_report, m_footer1, m_footer2;
    bool m_canLocateOutput = false;
    bool m_canOpenLogReport = false;

    QPointer<QDialog> m_reportWindow;
    QLabel* m_titleLabel = nullptr;
    QPlainTextEdit* m_reportView = nullptr;
    QLabel* m_footer1Label = nullptr;
    QLabel* m_footer2Label = nullptr;
    QPushButton* m_locateButton = nullptr;
    QPushButton* m_logButton = nullptr;
    QPushButton* m_okButton = nullptr;
};

}  // namespace brindlemark::app
