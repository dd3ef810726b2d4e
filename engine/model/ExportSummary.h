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

}  // namespace QuorvelMIMEEngineCommon
