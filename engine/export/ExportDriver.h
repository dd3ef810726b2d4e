#pragma once

#include "engine/model/ExportSummary.h"
#include "engine/model/IAssetFolder.h"
#include "engine/model/ICancelable.h"
#include "engine/model/ILogger.h"
#include "engine/model/IOutputStoreProvider.h"
#include "engine/model/IProgressPresenter.h"

#include <memory>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// Runs one export: every selected folder of type mail, contacts or calendar,
// in the order given, is copied into the target folder the provider maps it
// to, with overall progress and a framed report in the logger's brief and
// detailed channels. What could not be read of a selected folder's source
// when it was loaded (IAssetFolder::unreadablePaths, any folder type) is named
// in both channels, and the export ends completed with errors at least; the
// rest is exported. So are the notes of the root of every store a selected
// folder belongs to (the store's rootFolder, or the top of the folder's parent
// chain when the store is gone), whatever part of its tree is selected: once
// an export, after the store's head before its first selected folder, or in
// the root's own turn when the root is selected itself. presenter, logger and
// cancel may be empty. Nothing is thrown: an error ends the export with status
// ExportFailed, and the totals are still written. The returned summary's lastWriteResult is WriteOk.
ExportSummary exportSelectedFolders(const std::shared_ptr<IProgressPresenter>& presenter,
                                    const std::vector<std::shared_ptr<IAssetFolder>>& folders,
                                    const std::shared_ptr<ILogger>& logger, const std::shared_ptr<ICancelable>& cancel,
                                    const std::shared_ptr<IOutputStoreProvider>& provider);

}  // namespace QuorvelMIMEEngineCommon
