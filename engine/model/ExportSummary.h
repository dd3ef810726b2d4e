#pragma once

#include "engine/model/AssetCodes.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace QuorvelMIMEEngineCommon {

// Result of copying one folder (exportAssetsFrom) and of a whole export
// (exportSelectedFolders). Passed and returned by value.
struct ExportSummary {
    int32_t status = ExportCompleted;   // ExportStatus
    int64_t processedCount = 0;         // items written
    int64_t skippedCount = 0;           // items not written
    int32_t lastWriteResult = WriteOk;  // WriteResult of the last item; WriteTargetFull asks for a continuation

    friend bool operator==(const ExportSummary&, const ExportSummary&) = default;
};

// Thrown by a folder copy (exportAssetsFrom) that an error ends: carries what
// the copy had counted up to then, so that the export's totals keep those
// items, and the original exception.
class CopyInterruptedError : public std::runtime_error {
public:
    CopyInterruptedError(const ExportSummary& counted, std::exception_ptr cause, const std::string& what)
        : std::runtime_error(what), m_counted(counted), m_cause(std::move(cause)) {}

    const ExportSummary& counted() const { return m_counted; }
    std::exception_ptr cause() const { return m_cause; }

private:
    ExportSummary m_counted;
    std::exception_ptr m_cause;
};

// Thrown by a source folder's enumeration (nextAsset, nextAssetJob) when a
// file that holds its items exists but cannot be opened or read (the items
// after that point are lost to this copy), or when items its load counted
// are gone (a library's message files deleted since). The copy loop logs the
// message (in the brief and the detailed log), ends the folder's copy with
// the status ExportCompletedWithErrors and the export goes on with the next
// folder. The message is the log text itself.
class SourceReadError : public std::runtime_error {
public:
    explicit SourceReadError(const std::wstring& logText)
        : std::runtime_error("A source file cannot be read."), m_logText(logText) {}

    const std::wstring& logText() const { return m_logText; }

private:
    std::wstring m_logText;
};

}  // namespace QuorvelMIMEEngineCommon
