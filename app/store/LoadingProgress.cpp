#include "app/store/LoadingProgress.h"

#include "app/platform/Sheet.h"
#include "app/workers/CoalescingPoster.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace brindlemark::app {

LoadingProgressController::LoadingProgressController(QObject* parent) : QObject(parent) {}

LoadingProgressController::~LoadingProgressController() { delete m_window.data(); }

namespace {

// Long paths are shortened in the middle to the sheet's width, so both ends
// stay readable; the whole text is the line's tooltip.
void showLine(QLabel* line, const QString& text) {
    if (!line) return;
    const int width = std::max(line->width(), LoadingProgressController::SheetWidth - 24);
    line->setText(line->fontMetrics().elidedText(text, Qt::ElideMiddle, width));
    line->setToolTip(text);
}

}  // namespace

void LoadingProgressController::beginProgress(QWidget* window) {
    // The sheet belongs to the window it covers; a new one is made when that
    // window changes (or went).
    if (m_window && m_window->parentWidget() != window) delete m_window.data();
    if (!m_window) {
        m_window = new LoadingSheet(window);
        m_window->setObjectName(QStringLiteral("LoadingSheet"));
        m_window->setFixedWidth(SheetWidth);
        auto* layout = new QVBoxLayout(m_window);
        m_message = new QLabel(m_window);
        m_message->setObjectName(QStringLiteral("LoadingMessage"));
        m_path = new QLabel(m_window);
        m_path->setObjectName(QStringLiteral("LoadingPath"));
        for (QLabel* line : {m_message, m_path}) {
            line->setTextFormat(Qt::PlainText);  // paths and names never render as markup
            line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            layout->addWidget(line);
        }
        auto* busy = new QProgressBar(m_window);
        busy->setObjectName(QStringLiteral("LoadingBusyBar"));
        busy->setRange(0, 0);
        layout->addWidget(busy);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        m_cancelButton = new QPushButton(m_window);
        m_cancelButton->setObjectName(QStringLiteral("LoadingCancelButton"));
        buttons->addWidget(m_cancelButton);
        layout->addLayout(buttons);
        connect(m_cancelButton, &QPushButton::clicked, this, &LoadingProgressController::clickCancel);
        connect(m_window, &LoadingSheet::cancelPressed, this, &LoadingProgressController::clickCancel);
    }
    m_cancel = false;
    updateProgressMessage(QString());
    setFilePath(QString());
    m_cancelButton->setText(QStringLiteral("Cancel"));
    m_cancelButton->setEnabled(true);
    m_poster = CoalescingPoster::create(this, [this](int field, const QVariant& value) {
        if (field == MessageField)
            updateProgressMessage(value.toString());
        else if (field == FilePathField)
            setFilePath(value.toString());
    });
    openSheet(m_window);
}

void LoadingProgressController::endProgress() {
    if (m_poster) m_poster->flush();
    if (m_window) m_window->hide();
}

void LoadingProgressController::updateProgressMessage(const QString& message) {
    m_progressMessage = message;
    showLine(m_message, message);
}

void LoadingProgressController::setFilePath(const QString& path) {
    m_filePath = path;
    showLine(m_path, path);
}

void LoadingProgressController::clickCancel() {
    if (m_cancel || !m_window || !m_window->isVisible()) return;
    m_cancel = true;
    m_cancelButton->setText(QStringLiteral("Stopping…"));
    m_cancelButton->setEnabled(false);
    emit cancelRequested();
}

std::shared_ptr<qm::IProgressPresenter> LoadingProgressController::makePresenter(std::function<void()> onReport) const {
    return std::make_shared<LoadingProgressPresenterWrapper>(m_poster, std::move(onReport));
}

quint64 LoadingProgressController::deliveries() const { return m_poster ? m_poster->deliveries() : 0; }

LoadingProgressPresenterWrapper::LoadingProgressPresenterWrapper(std::shared_ptr<CoalescingPoster> poster,
                                                                 std::function<void()> onReport)
    : m_poster(std::move(poster)), m_onReport(std::move(onReport)) {}

void LoadingProgressPresenterWrapper::report(int field, const std::wstring& text) {
    if (m_onReport) m_onReport();
    if (m_poster) m_poster->set(field, QString::fromStdWString(text));
}

void LoadingProgressPresenterWrapper::setCurrentLabel(const std::wstring& label) {
    report(LoadingProgressController::MessageField, label);
}

void LoadingProgressPresenterWrapper::setMessage(const std::wstring& message) {
    report(LoadingProgressController::MessageField, message);
}

void LoadingProgressPresenterWrapper::setFilePath(const std::wstring& path) {
    report(LoadingProgressController::FilePathField, path);
}

}  // namespace brindlemark::app
