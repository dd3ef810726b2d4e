#include "engine/model/ItemPipeline.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

namespace QuorvelMIMEEngineCommon {

namespace {

constexpr int kMaxThreads = 256;

thread_local ExportWorkers* t_currentWorkers = nullptr;

}  // namespace

int exportThreadCount() {
    if (const char* text = std::getenv("BRINDLEMARK_EXPORT_THREADS")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value >= 1) {
            return static_cast<int>(std::min<long>(value, kMaxThreads));
        }
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kMaxThreads));
}

// ---- ExportWorkers ------------------------------------------------------------------

ExportWorkers::ExportWorkers(int workers) : m_size(std::max(1, workers)) {}

ExportWorkers::~ExportWorkers() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_taskReady.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

void ExportWorkers::start() {
    if (!m_threads.empty()) {
        return;
    }
    m_threads.reserve(static_cast<std::size_t>(m_size));
    try {
        for (int i = 0; i < m_size; ++i) {
            m_threads.emplace_back([this] { work(); });
        }
    } catch (...) {
        // Fewer threads than asked for: the ones that started do the work.
        if (m_threads.empty()) {
            throw;
        }
    }
}

void ExportWorkers::post(const void* owner, std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(Task{owner, std::move(task)});
    }
    m_taskReady.notify_one();
}

std::size_t ExportWorkers::drop(const void* owner) {
    std::deque<Task> dropped;  // destroyed outside the lock
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto kept = std::stable_partition(m_queue.begin(), m_queue.end(),
                                          [owner](const Task& task) { return task.owner != owner; });
        std::move(kept, m_queue.end(), std::back_inserter(dropped));
        m_queue.erase(kept, m_queue.end());
    }
    return dropped.size();
}

void ExportWorkers::work() {
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_taskReady.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_stop) {
                return;
            }
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task.run();
    }
}

ExportWorkers* ExportWorkers::current() { return t_currentWorkers; }

ExportWorkers::Scope::Scope(ExportWorkers* workers) : m_previous(t_currentWorkers) { t_currentWorkers = workers; }

ExportWorkers::Scope::~Scope() { t_currentWorkers = m_previous; }

// ---- ItemPipeline -------------------------------------------------------------------

ItemPipeline::Limits ItemPipeline::limitsFor(int workers) {
    Limits limits;
    limits.workers = std::max(1, workers);
    limits.maxItems = 4 * static_cast<std::size_t>(limits.workers);
    return limits;  // maxBytes: the default
}

ItemPipeline::ItemPipeline(IAssetJobSource& source, Preparation prepare, Limits limits, ExportWorkers& workers)
    : m_source(source), m_prepare(std::move(prepare)), m_limits(limits), m_workers(workers) {
    m_limits.workers = std::max(1, m_limits.workers);
    m_limits.maxItems = std::max<std::size_t>(1, m_limits.maxItems);
    m_workers.start();
}

ItemPipeline::ItemPipeline(IAssetJobSource& source, Preparation prepare, Limits limits)
    : m_source(source),
      m_prepare(std::move(prepare)),
      m_limits(limits),
      m_ownWorkers(std::make_unique<ExportWorkers>(limits.workers)),
      m_workers(*m_ownWorkers) {
    m_limits.workers = std::max(1, m_limits.workers);
    m_limits.maxItems = std::max<std::size_t>(1, m_limits.maxItems);
    m_workers.start();
}

ItemPipeline::~ItemPipeline() {
    // The jobs no worker has begun are dropped; those in hand are waited for.
    const std::size_t dropped = m_workers.drop(this);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_inHand -= dropped;
    m_closing = true;
    m_itemDone.wait(lock, [&] { return m_inHand == 0; });
}

void ItemPipeline::post(std::shared_ptr<Slot> slot) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_inHand;
    }
    m_postedAny = true;
    m_workers.post(this, [this, slot = std::move(slot)] { make(*slot, true); });
}

void ItemPipeline::queueMore() {
    while (!m_exhausted && m_window.size() < m_limits.maxItems) {
        // While the first item is held, the next one is looked for whatever
        // the byte bound says: it decides whether the workers are used at all.
        if (!m_window.empty() && !m_held) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The items queued and not made yet count as big as the
            // biggest made so far; before any is made, one per worker.
            const std::size_t unmade = m_window.size() - m_readyCount;
            const bool full = m_largestBytes == 0
                                  ? unmade >= static_cast<std::size_t>(m_limits.workers)
                                  : m_readyBytes + unmade * m_largestBytes >= m_limits.maxBytes;
            if (full) {
                break;
            }
        }
        auto slot = std::make_shared<Slot>();
        try {
            slot->job = m_source.nextAssetJob();
        } catch (...) {
            // The enumeration broke off here: the copy meets the error in
            // this place, after the items before it.
            slot->error = std::current_exception();
            slot->done = true;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                ++m_readyCount;  // next() counts it off as it does a made one
            }
            m_exhausted = true;
            m_window.push_back(std::move(slot));
            break;
        }
        if (!slot->job) {
            m_exhausted = true;
            break;
        }
        m_window.push_back(slot);
        if (!m_postedAny && !m_held) {
            m_held = std::move(slot);  // the first item: handed on once a second one is found
            continue;
        }
        if (m_held) {
            post(std::move(m_held));
            m_held.reset();
        }
        post(std::move(slot));
    }
    // A held first item with more to come (or not known yet) goes to the
    // workers; one that turned out to be the only item stays for the copy.
    if (m_held && !m_exhausted) {
        post(std::move(m_held));
        m_held.reset();
    }
}

std::shared_ptr<IAssetQueryResult> ItemPipeline::next() {
    queueMore();
    if (m_window.empty()) {
        return nullptr;
    }
    const std::shared_ptr<Slot> slot = m_window.front();
    if (slot == m_held) {
        // The folder's only item: made here, as one thread makes it.
        m_held.reset();
        make(*slot, false);
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!slot->done) {
            // Waiting anyway: wait for half the window, not one item, so that
            // the copy is woken once per batch rather than once per item.
            m_wakeAt = std::min(m_window.size(), std::max<std::size_t>(1, m_limits.maxItems / 2));
            m_itemDone.wait(lock, [&] { return slot->done && m_readyCount >= m_wakeAt; });
            m_wakeAt = 0;
        }
        m_readyBytes -= slot->bytes;
        --m_readyCount;
    }
    m_window.pop_front();
    queueMore();  // keep the workers busy while the copy writes this one
    if (slot->error) {
        std::rethrow_exception(slot->error);
    }
    return std::move(slot->result);
}

void ItemPipeline::make(Slot& slot, bool posted) {
    std::shared_ptr<IAssetQueryResult> result;
    std::exception_ptr error;
    std::size_t bytes = 0;
    try {
        result = slot.job();
    } catch (...) {
        error = std::current_exception();
        result.reset();
    }
    if (result && result->asset()) {
        try {
            Prepared prepared = m_prepare(result->asset());
            bytes = prepared.bytes;
            result = std::make_shared<AssetQueryResult>(std::move(prepared.asset), result->size());
        } catch (...) {
            // The item was made: it goes on unprepared, and the copy
            // meets the error in its own calls, with the item in hand,
            // as one thread does.
        }
    }
    slot.job = nullptr;  // what the job holds (bytes of an mbox entry) goes now
    std::lock_guard<std::mutex> lock(m_mutex);
    slot.result = std::move(result);
    slot.error = error;
    slot.bytes = bytes;
    slot.done = true;
    m_readyBytes += bytes;
    ++m_readyCount;
    m_largestBytes = std::max(m_largestBytes, bytes);
    if (posted) {
        --m_inHand;
    }
    // Notified under the lock: the destructor, once woken, may free the
    // pipeline, which this thread then no longer touches.
    if ((m_wakeAt != 0 && m_readyCount >= m_wakeAt) || (m_closing && m_inHand == 0)) {
        m_itemDone.notify_one();
    }
}

}  // namespace QuorvelMIMEEngineCommon
