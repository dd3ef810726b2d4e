#pragma once
// One export as the application runs it: a new export root "Brindlemark"
// inside the folder the user chose, the detailed log "Detailed Log Report.txt"
// in that root, the output store provider for the target format, and the
// export driver over the selected folders. This is how a front end starts an
// export; the report it shows is built from the result.
//
// The root is always a folder this run made: when "Brindlemark" is taken (also
// by another run that made it a moment ago) the next free "Brindlemark (N)" is
// used, so an export never writes into an existing folder. The destination
// itself is never made: a destination that is gone, is a file or lies below
// one, or cannot be written gives no root.
//
// Errors: nothing is thrown; a root that cannot be made gives status
// ExportFailed with the reason in the brief text, and everything after that
// is reported by the export driver (see ExportDriver.h).
//
// Threading: runExport runs on the caller's thread (the front end's export
// worker) and calls the presenter and the cancel source there; the cancel
// flag may be set from another thread (see ICancelable). The provider, its
// target stores and the logger are made and released inside the call, so the
// log file is complete when it returns. The log is closed before its brief
// text is taken: a log that could not be written completely, also when only
// its last write failed, is said in the brief text; the status does not
// change for it, as for a log that could not be created.

#include "engine/model/AssetCodes.h"
#include "engine/model/ExportSummary.h"
#include "engine/model/IAssetFolder.h"
#include "engine/model/ICancelable.h"
#include "engine/model/IOutputStoreProvider.h"
#include "engine/model/IProgressPresenter.h"
#include "engine/providers/OutputStoreProviders.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// What the user chose for one export.
struct ExportRunSettings {
    std::string destination;                         // the chosen folder (UTF-8); the root is made inside it
    int32_t targetFormat = TargetFormatEmlMirrored;  // TargetFormat
    bool mergeContacts = false;
    bool mergeCalendar = false;
};

// Makes the provider for (target format, export root, merge contacts, merge
// calendar); makeOutputStoreProvider unless a test or a front end scripts its
// own.
using OutputStoreProviderMaker = std::function<std::shared_ptr<IOutputStoreProvider>(
    int32_t targetFormat, const std::string& outputRoot, bool mergeContacts, bool mergeCalendar)>;

// What an export run hands back for the report.
struct ExportRunResult {
    ExportSummary summary;   // status and counts; ExportFailed with no counts when no root was made
    std::wstring briefText;  // the logger's brief text, or why the root could not be made
    std::string root;        // the export root made (UTF-8); empty when none was made
    std::string logPath;     // root / "Detailed Log Report.txt"; empty when no root was made
    bool logOpened = false;  // the detailed log file was created
};

// Runs one export of the folders, in the order given, into a new root inside
// settings.destination. presenter and cancel may be empty. A provider that
// cannot be made (the maker throws or gives none) ends the run as the driver
// ends on an error: "Unknown error occurred during conversion." and
// "Operation failed." in both logs, status ExportFailed.
ExportRunResult runExport(const ExportRunSettings& settings, const std::vector<std::shared_ptr<IAssetFolder>>& folders,
                          const std::shared_ptr<IProgressPresenter>& presenter,
                          const std::shared_ptr<ICancelable>& cancel,
                          const OutputStoreProviderMaker& makeProvider = makeOutputStoreProvider);

}  // namespace QuorvelMIMEEngineCommon
