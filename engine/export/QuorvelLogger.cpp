#include "engine/export/QuorvelLogger.h"

#include "util/TextConversion.h"
#include "util/Utf8.h"

namespace QuorvelMIMEEngineCommon {

QuorvelLogger::QuorvelLogger(const std::string& logFilePath) : m_logFilePath(logFilePath) {
    m_logFile.open(boost::filesystem::path(logFilePath), std::ios::out | std::ios::binary | std::ios::trunc);
    m_logFileOpen = m_logFile.is_open();
    if (!m_logFileOpen) {
        m_briefText += L"The detailed log report could not be created: " + utf8ToWide(logFilePath) + L"\r\n";
    }
}

QuorvelLogger::~QuorvelLogger() {
    try {
        close();
    } catch (...) {
        // Only the notice's allocation can throw; the file is closed by the
        // stream's own destructor.
    }
}

void QuorvelLogger::logMessage(const std::wstring& text, bool toBrief, bool toDetailed) {
    if (toBrief) {
        m_briefText += text;
    }
    if (toDetailed && m_logFileOpen) {
        const std::string bytes = WStringToMultiBytes(text);
        m_logFile.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!m_logFile) {
            reportWriteFailure();
        }
    }
}

void QuorvelLogger::close() {
    if (!m_logFileOpen) {
        return;
    }
    m_logFileOpen = false;
    // The stream's close flushes its buffer and closes the file, and fails
    // when either does.
    m_logFile.flush();
    const bool flushed = static_cast<bool>(m_logFile);
    m_logFile.close();
    if (!flushed || !m_logFile) {
        reportWriteFailure();
    }
}

void QuorvelLogger::reportWriteFailure() {
    if (m_writeFailureReported) {
        return;
    }
    m_writeFailureReported = true;
    m_briefText +=
        L"\r\nThe detailed log report could not be written completely: " + utf8ToWide(m_logFilePath) + L"\r\n";
}

}  // namespace QuorvelMIMEEngineCommon
