#pragma once

// The loading sheet and the two bridges through which a store's populate
// reports its progress to it and learns of a cancel request.
//
// The sheet is shown on the main window with openSheet: a message line (the
// directory being read), a path line (the source), a busy bar (a load has no
// totals) and Cancel. Escape and the window's close button mean Cancel; once
// Cancel is pressed the button says the load is stopping and stays disabled
// until the sheet ends. The store view presses it the same way when the load
// is asked to stop otherwise (quitting).
//
// Threading: LoadingProgressController lives on the GUI thread. The
// presenter is called on the loading thread; it only hands its texts to a
// CoalescingPoster, so a report never waits for the GUI and the sheet gets
// the latest text of each line a few dozen times a second at most. The
// cancel source reads an atomic flag set on the GUI thread.

#include "engine/model/ICancelable.h"
#include "engine/model/IProgressPresenter.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace brindlemark::app {

class CoalescingPoster;
namespace qm = QuorvelMIMEEngineCommon;

// The sheet's window: Escape and the close button are a press of Cancel.
class LoadingSheet : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    void reject() override { emit cancelPressed(); }

signals:
    void cancelPressed();
};

class LoadingProgressController : public QObject {
    Q_OBJECT
public:
    // The two lines of the sheet, as the poster's fields.
    enum Field { MessageField = 0, FilePathField = 1 };

    explicit LoadingProgressController(QObject* parent = nullptr);
    ~LoadingProgressController() override;

    QDialog* progressWindow() const { return m_window; }
    static constexpr int SheetWidth = 520;

    QString progressMessage() const { return m_progressMessage; }
    QString filePath() const { return m_filePath; }
    bool cancel() const { return m_cancel; }
    QPushButton* cancelButton() const { return m_cancelButton; }

    // Empties both lines, resets cancel, makes a fresh poster for this load
    // and shows the sheet on `window`.
    void beginProgress(QWidget* window);
    // Shows what is still pending, then takes the sheet down.
    void endProgress();
    void updateProgressMessage(const QString& message);
    void setFilePath(const QString& path);
    // Cancel: sets `cancel`, shows that the load is stopping and announces it.
    void clickCancel();

    // The presenter of the current load (between beginProgress and endProgress).
    std::shared_ptr<qm::IProgressPresenter> makePresenter(std::function<void()> onReport = {}) const;
    // Deliveries of the current load's poster so far.
    quint64 deliveries() const;

signals:
    void cancelRequested();

private:
    QPointer<LoadingSheet> m_window;
    QLabel* m_message = nullptr;
    QLabel* m_path = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QString m_progressMessage, m_filePath;
    bool m_cancel = false;
    std::shared_ptr<CoalescingPoster> m_poster;
};

// The presenter of one load: the current label and the message go to the
// message line, the file path to the path line; totals, advances and the
// overall label are not shown.
class LoadingProgressPresenterWrapper : public qm::IProgressPresenter {
public:
    // `onReport`, when set, runs on the loading thread at every report (tests
    // hold a load there).
    explicit LoadingProgressPresenterWrapper(std::shared_ptr<CoalescingPoster> poster,
                                             std::function<void()> onReport = {});

    void setCurrentTotal(int64_t) override {}
    void setOverallTotal(int64_t) override {}
    void advance(int64_t) override {}
    void setCurrentLabel(const std::wstring& label) override;
    void setOverallLabel(const std::wstring&) override {}
    void setMessage(const std::wstring& message) override;
    void setFilePath(const std::wstring& path) override;

private:
    void report(int field, const std::wstring& text);

    std::shared_ptr<CoalescingPoster> m_poster;
    std::function<void()> m_onReport;
};

// The cancel source of one load: the load's own flag, set from the GUI thread
// by Cancel (and by quitting).
class LoadingCancelable : public qm::ICancelable {
public:
    explicit LoadingCancelable(std::shared_ptr<const std::atomic<bool>> flag) : m_flag(std::move(flag)) {}
    bool isCancelled() override { return m_flag && m_flag->load(); }

private:
    std::shared_ptr<const std::atomic<bool>> m_flag;
};

}  // namespace brindlemark::app
