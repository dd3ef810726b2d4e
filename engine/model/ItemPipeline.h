#pragma once
// The items of one folder copy, made and prepared ahead on worker threads and
// handed out strictly in the order of the source's enumeration.
//
// The copy's thread enumerates (IAssetJobSource::nextAssetJob) and queues
// each job; a worker runs the job (read, repair, parse) and then the
// target's preparation (the rendering the target needs); next() waits for
// the oldest item and hands it out. An exception of a job or of the
// enumeration is kept in the item's place and thrown by next() when that
// place is reached, so the copy sees it where one thread would have. An
// exception of the preparation is not kept: the item goes on unprepared, and
// the copy meets the error in its own calls, with the item in hand.
//
// Bounds: at most maxItems items are queued or ready, and no further item is
// queued while the prepared bytes of the ready ones, plus the items not made
// yet counted as big as the biggest so far, reach maxBytes (before any item
// is made, one per worker is queued; one item is always let through,
// whatever its size).
//
// Threading: the constructor, next() and the destructor run on the copy's
// thread only; the source's nextAssetJob is called there too. The
// preparation runs on the workers and must touch no shared state. The
// destructor drops what was not taken and waits for the workers: none
// outlives the pipeline, and a worker ends after the job in hand.

#include "engine/model/AssetJobs.h"
#include "engine/model/IAsset.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// Threads of an export: BRINDLEMARK_EXPORT_THREADS when it holds a whole
// number of at least 1, else every core. One thread copies exactly as
// without the pipeline; N threads are the copy's own and N-1 workers.
int exportThreadCount();

class ItemPipeline {
public:
    // The work done on a worker after the item is made; returns the item the
    // copy will write, and the bytes it holds ready (counted by maxBytes).
    struct Prepared {
        std::shared_ptr<IAsset> asset;
        std::size_t bytes = 0;
    };
    using Preparation = std::function<Prepared(const std::shared_ptr<IAsset>&)>;

    struct Limits {
        int workers = 1;
        std::size_t maxItems = 8;
        std::size_t maxBytes = 16u << 20;
    };
    // The bounds used by the copy for a number of workers.
    static Limits limitsFor(int workers);

    // Throws std::system_error when no worker thread can be started.
    ItemPipeline(IAssetJobSource& source, Preparation prepare, Limits limits);
    ~ItemPipeline();
    ItemPipeline(const ItemPipeline&) = delete;
    ItemPipeline& operator=(const ItemPipeline&) = delete;

    // The next item in order, or empty when the enumeration is over; throws
    // what making that item (or enumerating to it) threw.
    std::shared_ptr<IAssetQueryResult> next();

private:
    struct Slot {
        AssetJob job;
        std::shared_ptr<IAssetQueryResult> result;
        std::exception_ptr error;
        std::size_t bytes = 0;
        bool done = false;
    };

    void queueMore();
    void work();

    IAssetJobSource& m_source;
    Preparation m_prepare;
    Limits m_limits;
    bool m_exhausted = false;                 // copy's thread only
    std::deque<std::shared_ptr<Slot>> m_window;  // copy's thread only: queued and ready, in order

    std::mutex m_mutex;
    std::condition_variable m_workReady;  // a job was queued, or stop
    std::condition_variable m_itemDone;   // a slot is done
    std::deque<std::shared_ptr<Slot>> m_queue;  // jobs not started yet
    std::size_t m_readyBytes = 0;               // prepared bytes of done slots still in the window
    std::size_t m_readyCount = 0;               // done slots still in the window
    std::size_t m_largestBytes = 0;             // the most prepared bytes of one item so far
    std::size_t m_wakeAt = 0;  // the ready count the waiting copy wants; 0 when it is not waiting
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

}  // namespace QuorvelMIMEEngineCommon
