#pragma once
// Loading a source: the store chosen for a folder the user picked (an Apple
// Mail library of either layout, one library mailbox, or a folder of mailbox
// exports), and the load that builds its folder tree. This is how a front end
// opens a source; the stores themselves live in their format folders.
//
// Errors: nothing is thrown; a load that fails for any reason (the store
// cannot be made, populate throws or returns PopulateFailed) says
// PopulateFailed, and a store that did not load is closed and not handed out.
//
// Threading: loadMailSource runs on the caller's thread (the front end's
// loading worker) and calls the presenter and the cancel source there; the
// cancel flag may be set from another thread (see ICancelable). The returned
// store belongs to the caller; nothing else holds it.

#include "engine/applemail/MailSourceClassifier.h"
#include "engine/model/AssetCodes.h"
#include "engine/model/ICancelable.h"
#include "engine/model/IProgressPresenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

class IAssetStoreMutable;

// The layout of a chosen source folder and the store made for it, not yet
// populated.
struct MailSourceChoice {
    std::int32_t layout = MailSourceUnknown;    // MailSourceLayout
    std::shared_ptr<IAssetStoreMutable> store;  // named "Apple Mail Database"
};

// The one rule that picks the source store for a chosen folder:
//  - a library version directory "V<n>" (n >= 2) inside the folder, or the
//    folder itself being one, gives layout 3 and the V2 library store (which
//    reads the highest "V<n>");
//  - otherwise classifyMailSource decides: 0 gives the mailbox-export store,
//    2 the V2 library store, 1 and 4 the older-layout library store.
// A folder that is itself one library mailbox loads, in either library store,
// as a store holding that mailbox; a library wins over mailbox exports.
// Never throws for what lies in the folder.
//
// Choosing is the first pass of a load and reads the folder, often all of it
// (classifyMailSource). It reports through the load's presenter: the chosen
// folder as the file path, then every directory about to be read as the
// current label; a report that fails stops nothing. It polls the load's
// cancel source before each directory it reads and between the entries of a
// folder; cancelled, it stops there and makes no store (layout 4, no store).
MailSourceChoice makeMailSourceStore(const std::string& path,
                                     const std::shared_ptr<IProgressPresenter>& presenter = nullptr,
                                     const std::shared_ptr<ICancelable>& cancel = nullptr);

// Makes the store for a chosen folder, when a test or a front end scripts its
// own in place of makeMailSourceStore.
using MailSourceStoreMaker = std::function<MailSourceChoice(const std::string& path)>;

// What a load hands back.
struct MailSourceLoad {
    std::int32_t result = PopulateFailed;                // PopulateResult
    std::int32_t layout = MailSourceUnknown;             // MailSourceLayout of the chosen folder
    std::int32_t storeKind = StoreKindAppleMailLibrary;  // StoreKind of the store made, loaded or not
    std::shared_ptr<IAssetStoreMutable> store;           // the loaded store; empty unless result is PopulateOk
};

// Loads the source at path: makes its store (makeStore, or when it is empty
// makeMailSourceStore with the caller's presenter and cancel source) and
// populates it with the caller's presenter and cancel source (no reserved
// pointer, createRoot false, recurse true). No store made is PopulateFailed,
// or PopulateCancelled when the cancel source says so (the first pass was
// cancelled). A store that does not load (cancelled, failed, or an exception
// while it is made or populated) is closed with closeStore and dropped; an
// exception counts as PopulateFailed.
MailSourceLoad loadMailSource(const std::string& path, const std::shared_ptr<IProgressPresenter>& presenter,
                              const std::shared_ptr<ICancelable>& cancel, const MailSourceStoreMaker& makeStore = {});

}  // namespace QuorvelMIMEEngineCommon
