#include "app/export/ProgressPresenterWrapper.h"

#include "app/export/ProgressViewController.h"
#include "app/workers/CoalescingPoster.h"

#include <algorithm>

namespace brindlemark::app {

double progressPercent(int64_t done, int64_t total) {
    if (total <= 0) return 0.0;
    const double percent = static_cast<double>(done) * 100.0 / static_cast<double>(total);
    return std::clamp(percent, 0.0, 100.0);
}

QString progressCountLabel(const QString& label, int64_t count, int64_t total, bool exactCounts) {
    QString text = label + QStringLiteral(" [ ") + QString::number(count);
    if (exactCounts) text += QStringLiteral(" / ") + QString::number(total);
    return text + QStringLiteral(" ]");
}

ProgressPresenterWrapper::ProgressPresenterWrapper(ProgressViewController& controller, bool exactCounts)
    : m_poster(controller.poster()), m_exactCounts(exactCounts) {}

void ProgressPresenterWrapper::post(int field, const QVariant& value) { m_poster->set(field, value); }

void ProgressPresenterWrapper::setCurrentTotal(int64_t total) {
    m_currentTotal = total;
    m_currentDone = 0;
    m_currentCount = 0;
}

void ProgressPresenterWrapper::setOverallTotal(int64_t total) {
    m_overallTotal = total;
    m_overallDone = 0;
    m_overallCount = 0;
}

void ProgressPresenterWrapper::advance(int64_t units) {
    m_currentDone += units;
    post(ProgressFieldCurrentValue, progressPercent(m_currentDone, m_currentTotal));
    m_currentCount = m_exactCounts ? m_currentDone : m_currentCount + 1;
    post(ProgressFieldCurrentLabel, progressCountLabel(m_currentLabel, m_currentCount, m_currentTotal, m_exactCounts));

    m_overallDone += units;
    post(ProgressFieldOverallValue, progressPercent(m_overallDone, m_overallTotal));
    m_overallCount = m_exactCounts ? m_overallDone : m_overallCount + 1;
    post(ProgressFieldOverallItemsLabel,
         progressCountLabel(QStringLiteral("Overall: Items"), m_overallCount, m_overallTotal, m_exactCounts));
}

void ProgressPresenterWrapper::setCurrentLabel(const std::wstring& label) {
    m_currentLabel = QString::fromStdWString(label);
    post(ProgressFieldCurrentLabel, m_currentLabel);
}

void ProgressPresenterWrapper::setOverallLabel(const std::wstring& label) {
    post(ProgressFieldOverallFoldersLabel, QString::fromStdWString(label));
}

void ProgressPresenterWrapper::setMessage(const std::wstring& message) {
    post(ProgressFieldMessage, QString::fromStdWString(message));
}

void ProgressPresenterWrapper::setFilePath(const std::wstring& path) {
    post(ProgressFieldFilePath, QString::fromStdWString(path));
}

void ProgressPresenterWrapper::reset() {
    post(ProgressFieldCurrentLabel, QString());
    post(ProgressFieldCurrentValue, QVariant());
    post(ProgressFieldOverallFoldersLabel, QString());
    post(ProgressFieldOverallItemsLabel, QString());
    post(ProgressFieldOverallValue, QVariant());
    post(ProgressFieldMessage, QString());
}

ProgressCancelableWrapper::ProgressCancelableWrapper(ProgressViewController& controller,
                                                     std::shared_ptr<const std::atomic<bool>> alsoCancelled)
    : ProgressCancelableWrapper(controller.cancelFlag(), std::move(alsoCancelled)) {}

ProgressCancelableWrapper::ProgressCancelableWrapper(std::shared_ptr<const std::atomic<bool>> cancelProgress,
                                                     std::shared_ptr<const std::atomic<bool>> alsoCancelled)
    : m_cancelProgress(std::move(cancelProgress)), m_alsoCancelled(std::move(alsoCancelled)) {}

bool ProgressCancelableWrapper::isCancelled() {
    return m_cancelProgress->load() || (m_alsoCancelled && m_alsoCancelled->load());
}

}  // namespace brindlemark::app
