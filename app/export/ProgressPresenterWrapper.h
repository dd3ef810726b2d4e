#pragma once

// The bridges through which the engine reports an export's progress to the
// progress sheet and asks whether the user has cancelled. Both are made for
// one export and called on its worker thread; they reach the sheet only
// through its coalescing poster and its atomic cancel flag, which they share,
// so a bridge that outlives the sheet's controller posts into nothing.
//
// Progress arithmetic of advance(u): the current and overall done units grow
// by u and are shown as percentages of their totals, bounded to 0..100 (a
// total of 0 shows 0); the counts in the labels are the done units when the
// units are items (exactCounts: "Folder: Inbox [ 3 / 10 ]"), else one more
// item each time ("Folder: Inbox [ 3 ]"). Labels show the true counts, also
// past the total.

#include "engine/model/ICancelable.h"
#include "engine/model/IProgressPresenter.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace brindlemark::app {

namespace qm = QuorvelMIMEEngineCommon;

class CoalescingPoster;
class ProgressViewController;

// done / total as a percentage in 0..100; 0 when total is 0 or less.
double progressPercent(int64_t done, int64_t total);

// "<label> [ <count> / <total> ]", or "<label> [ <count> ]" without exact counts.
QString progressCountLabel(const QString& label, int64_t count, int64_t total, bool exactCounts);

class ProgressPresenterWrapper : public qm::IProgressPresenter {
public:
    ProgressPresenterWrapper(ProgressViewController& controller, bool exactCounts);

    void setCurrentTotal(int64_t total) override;
    void setOverallTotal(int64_t total) override;
    void advance(int64_t units) override;
    void setCurrentLabel(const std::wstring& label) override;
    void setOverallLabel(const std::wstring& label) override;
    void setMessage(const std::wstring& message) override;
    void setFilePath(const std::wstring& path) override;
    // Empties the labels and the message and clears both bars.
    void reset();

private:
    void post(int field, const QVariant& value);

    std::shared_ptr<CoalescingPoster> m_poster;
    int64_t m_currentTotal = 0;
    int64_t m_overallTotal = 0;
    int64_t m_currentDone = 0;
    int64_t m_overallDone = 0;
    int64_t m_overallCount = 0;
    int64_t m_currentCount = 0;
    bool m_exactCounts;
    QString m_currentLabel;
};

// The export's cancel source: the sheet's cancel flag, or `alsoCancelled`
// (the worker's own flag, set when the window closes) once set.
class ProgressCancelableWrapper : public qm::ICancelable {
public:
    explicit ProgressCancelableWrapper(ProgressViewController& controller,
                                       std::shared_ptr<const std::atomic<bool>> alsoCancelled = {});
    ProgressCancelableWrapper(std::shared_ptr<const std::atomic<bool>> cancelProgress,
                              std::shared_ptr<const std::atomic<bool>> alsoCancelled);
    bool isCancelled() override;

private:
    std::shared_ptr<const std::atomic<bool>> m_cancelProgress;
    std::shared_ptr<const std::atomic<bool>> m_alsoCancelled;
};

}  // namespace brindlemark::app
