#pragma once
// Making an item apart from finding it. A folder's enumeration is cheap and
// in order (the next directory entry, the next mbox entry); making the item
// (reading the file, repairing and parsing the message) is the costly part.
// A folder that can split the two hands out jobs: the copy loop enumerates on
// its own thread and runs the jobs ahead on worker threads
// (engine/model/ItemPipeline.h), taking the items strictly in order.

#include "engine/model/IAssetQueryResult.h"

#include <functional>
#include <memory>

namespace QuorvelMIMEEngineCommon {

// Makes one item. It reads no state of its folder and may run on any thread;
// what it throws is what nextAsset would have thrown for that item.
using AssetJob = std::function<std::shared_ptr<IAssetQueryResult>()>;

class IAssetJobSource {
public:
    virtual ~IAssetJobSource() = default;
    // The job that makes the next item, found on the calling thread (the
    // enumeration moves on past it); empty when no item is left. nextAsset
    // and nextAssetJob share one enumeration. An error of the enumeration
    // itself is thrown here, as nextAsset throws it.
    virtual AssetJob nextAssetJob() = 0;
};

// nextAsset for a job source: the next job, run on the calling thread.
inline std::shared_ptr<IAssetQueryResult> runNextAssetJob(IAssetJobSource& source) {
    const AssetJob job = source.nextAssetJob();
    return job ? job() : nullptr;
}

}  // namespace QuorvelMIMEEngineCommon
