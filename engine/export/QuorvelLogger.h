#pragma once

#include "engine/model/ILogger.h"

#include <boost/filesystem/fstream.hpp>

#include <string>

namespace QuorvelMIMEEngineCommon {

// The export's logger: a brief text kept in memory for the report, and the
// detailed log file (UTF-8, no byte-order mark, nothing added to the texts).
// The file is complete once the logger is destroyed.
//
// A log file that cannot be created, or a write to it that fails, is said in
// the brief text (once each), so the report never hides a missing log.
class QuorvelLogger : public ILogger {
public:
    // Opens (creates or empties) the file at logFilePath.
    explicit QuorvelLogger(const std::string& logFilePath);

    void logMessage(const std::wstring& text, bool toBrief, bool toDetailed) override;

    // Every text sent with toBrief, joined in order.
    const std::wstring& briefText() const { return m_briefText; }
    bool isLogFileOpen() const { return m_logFileOpen; }

private:
    std::wstring m_briefText;
    boost::filesystem::ofstream m_logFile;
    std::string m_logFilePath;
    bool m_logFileOpen = false;
    bool m_writeFailureReported = false;
};

}  // namespace QuorvelMIMEEngineCommon
