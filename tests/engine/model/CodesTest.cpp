// Every model header must compile on its own; the code values travel between
// stores, folders, the export driver and the front end and must not move.
#include "engine/model/AssetCodes.h"
#include "engine/model/AssetBase.h"
#include "engine/model/AssetFolderBase.h"
#include "engine/model/AssetStoreBase.h"
#include "engine/model/ExportSummary.h"
#include "engine/model/IAsset.h"
#include "engine/model/IAssetFolder.h"
#include "engine/model/IAssetQueryResult.h"
#include "engine/model/IAssetStore.h"
#include "engine/model/ICancelable.h"
#include "engine/model/ILogger.h"
#include "engine/model/IOutputStoreProvider.h"
#include "engine/model/IProgressPresenter.h"

#include <gtest/gtest.h>

using namespace QuorvelMIMEEngineCommon;

TEST(Codes, ValuesAreFixed) {
    struct Case {
        int32_t code;
        int32_t value;
    } cases[] = {
        {FolderTypeAny, 0},
        {FolderTypeCalendar, 1},
        {FolderTypeContacts, 2},
        {FolderTypeMail, 4},
        {FolderTypeGeneric, 7},
        {FolderTypeStore, 8},
        {FolderTypeStoreRoot, 9},
        {StoreKindAppleMailLibrary, 0},
        {StoreKindAppleMailMailbox, 1},
        {StoreKindEntourageArchive, 2},
        {StoreKindMbox, 5},
        {StoreKindEml, 6},
        {StoreKindVcf, 10},
        {StoreKindIcs, 11},
        {PopulateOk, 0},
        {PopulateCancelled, 1},
        {PopulateFailed, 2},
        {WriteOk, 0},
        {WriteFailed, 1},
        {WriteCouldNotOpen, 2},
        {WriteTargetFull, 3},
        {ExportCompleted, 0},
        {ExportCancelled, 1},
        {ExportFailed, 2},
        {ExportCompletedWithErrors, 3},
        {TargetFormatEntourageArchive, 2},
        {TargetFormatEmlGathered, 12},
        {TargetFormatMbox, 5},
        {TargetFormatEmlMirrored, 6},
        {TargetFormatAppleMailMailbox, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.code, c.value);
    }
    static_assert(sizeof(ExportSummary::status) == 4 && sizeof(ExportSummary::processedCount) == 8);
}

TEST(Items, NewItemsStartEmptyAndQueryResultsCarryTheirItem) {
    struct Mail : EmailAssetBase {
        bool hasContent() const override { return false; }
        bool writeMboxEntry(std::ostream&) override { return false; }
        bool writeMime(std::ostream&) override { return false; }
        bool convertToPstMessage(pst::pst_file*, std::shared_ptr<pst::message>) override { return false; }
    };
    auto mail = std::make_shared<Mail>();
    EXPECT_EQ(mail->description(), L"");
    EXPECT_EQ(mail->name(), L"");
    EXPECT_FALSE(mail->isRead());
    mail->setName(L"Hello");
    AssetQueryResult result(mail, 42);
    EXPECT_EQ(result.asset(), mail);
    EXPECT_EQ(result.size(), 42);
    EXPECT_EQ(result.asset()->name(), L"Hello");
}
