#pragma once

#include "engine/model/ILogger.h"

#include <boost/filesystem/fstream.hpp>

#include <string>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// The export's logger: a brief text kept in memory for the report, and the
// detailed log file (UTF-8, no byte-order mark, nothing added to the texts).
// The file is written through a buffer: it is complete only once close() has
// run (the destructor runs it too).
//
// A log file that cannot be created, or a write to it that fails, is said in
// the brief text (once each), so the report never hides a missing log. A
// write fails as often at the final flush as before it (a full disk, a file
// size limit): whoever takes the brief text for a report calls close() first,
// so that failure is in it too.
class QuorvelLogger : public ILogger {
public:
    // Opens (creates or empties) the file at logFilePath.
    explicit QuorvelLogger(const std::string& logFilePath);
    // Closes the file as close() does.
    ~QuorvelLogger() override;
    QuorvelLogger(const QuorvelLogger&) = delete;
    QuorvelLogger& operator=(const QuorvelLogger&) = delete;

    void logMessage(const std::wstring& text, bool toBrief, bool toDetailed) override;

    // Writes out what the buffer holds and closes the file; a failure of that
    // last write or of the close is said in the brief text as any failed
    // write is. Detailed texts sent later are dropped; brief texts are still
    // kept. A second call does nothing.
    void close();

    // Every text sent with toBrief, joined in order.
    std::wstring briefText() const;
    // The log file was created (and close() has not run yet).
    bool isLogFileOpen() const { return m_logFileOpen; }

private:
    void reportWriteFailure();
    void appendBrief(const std::wstring& text);

    // The brief text grows by a few lines for every folder of an export that
    // may have tens of thousands: it is kept in compact form (CompactText.h,
    // an ASCII character in one byte, every value read back as sent), in
    // blocks of a fixed size, so that the text is never copied to grow.
    std::vector<std::string> m_briefBlocks;
    boost::filesystem::ofstream m_logFile;
    std::string m_logFilePath;
    bool m_logFileOpen = false;
    bool m_writeFailureReported = false;
};

}  // namespace QuorvelMIMEEngineCommon
