#pragma once

#include <string>

namespace QuorvelMIMEEngineCommon {

// The export's log with two channels: the brief report kept in memory and the
// detailed log file. The text is written exactly as given: callers put in
// every "\r\n" themselves.
class ILogger {
public:
    virtual ~ILogger() = default;
    virtual void logMessage(const std::wstring& text, bool toBrief, bool toDetailed) = 0;
};

}  // namespace QuorvelMIMEEngineCommon
