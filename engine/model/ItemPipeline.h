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
// Workers: the threads belong to an ExportWorkers, made once per export and
// shared by the pipelines of its folder copies, one after the other (or, for
// a pipeline made on its own, to one of the pipeline's own). A folder of a
// single item gains nothing from them: its one job runs on the copy's thread.
//
// Threading: the constructor, next() and the destructor run on the copy's
// thread only; the source's nextAssetJob is called there too. The
// preparation runs on the workers and must touch no shared state. The
// destructor drops what was not taken and waits for the jobs of this
// pipeline that workers have in hand: none runs after it, and the workers
// are free for the next copy. The workers themselves end with their
// ExportWorkers: none outlives the export.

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

// The worker threads of one export. The threads start with the first start()
// and end (after the task in hand; tasks still queued are dropped) when this
// object goes. Tasks run in the order they were posted, each on one worker.
class ExportWorkers {
public:
    explicit ExportWorkers(int workers);
    ~ExportWorkers();
    ExportWorkers(const ExportWorkers&) = delete;
    ExportWorkers& operator=(const ExportWorkers&) = delete;

    // The number of workers asked for.
    int size() const { return m_size; }
    // Starts the threads unless they run. Fewer than asked for is no error;
    // throws std::system_error when not one can be started.
    void start();
    // Queues a task of owner for the next free worker.
    void post(const void* owner, std::function<void()> task);
    // Takes back the tasks of owner that no worker has begun; returns how many.
    std::size_t drop(const void* owner);

    // The workers of the export running on this thread (set by a Scope);
    // empty outside an export.
    static ExportWorkers* current();

    // Makes workers the current ones of this thread while it lives.
    class Scope {
    public:
        explicit Scope(ExportWorkers* workers);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ExportWorkers* m_previous;
    };

private:
    struct Task {
        const void* owner;
        std::function<void()> run;
    };
    void work();

    int m_size;
    std::mutex m_mutex;
    std::condition_variable m_taskReady;  // a task was queued, or stop
    std::deque<Task> m_queue;
    bool m_stop = false;
    std::vector<std::thread> m_threads;  // the copy's thread only (start, destructor)
};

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

    // With the workers of an export (started here when they do not run yet).
    // Throws std::system_error when no worker thread can be started.
    ItemPipeline(IAssetJobSource& source, Preparation prepare, Limits limits, ExportWorkers& workers);
    // With workers of its own (limits.workers of them), ended with it.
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
    void post(std::shared_ptr<Slot> slot);
    // Makes and prepares the slot's item (on a worker, or on the copy's thread
    // for a held item) and marks the slot done.
    void make(Slot& slot, bool posted);

    IAssetJobSource& m_source;
    Preparation m_prepare;
    Limits m_limits;
    std::unique_ptr<ExportWorkers> m_ownWorkers;  // only for a pipeline made on its own
    ExportWorkers& m_workers;
    bool m_exhausted = false;                    // copy's thread only
    std::deque<std::shared_ptr<Slot>> m_window;  // copy's thread only: queued and ready, in order
    // Copy's thread only: the first item, not handed to the workers until a
    // second one is found; alone, it is made on the copy's thread.
    std::shared_ptr<Slot> m_held;
    bool m_postedAny = false;  // copy's thread only

    std::mutex m_mutex;
    std::condition_variable m_itemDone;  // a slot is done
    std::size_t m_inHand = 0;            // posted jobs not finished (taken back ones counted off)
    std::size_t m_readyBytes = 0;        // prepared bytes of done slots still in the window
    std::size_t m_readyCount = 0;        // done slots still in the window
    std::size_t m_largestBytes = 0;      // the most prepared bytes of one item so far
    std::size_t m_wakeAt = 0;  // the ready count the waiting copy wants; 0 when it is not waiting
    bool m_closing = false;    // the destructor waits for the jobs in hand
};

}  // namespace QuorvelMIMEEngineCommon
