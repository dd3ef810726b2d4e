#include "engine/model/ItemPipeline.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

namespace QuorvelMIMEEngineCommon {

namespace {

constexpr int kMaxThreads = 256;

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

ItemPipeline::Limits ItemPipeline::limitsFor(int workers) {
    Limits limits;
    limits.workers = std::max(1, workers);
    limits.maxItems = 4 * static_cast<std::size_t>(limits.workers);
    return limits;  // maxBytes: the default
}

ItemPipeline::ItemPipeline(IAssetJobSource& source, Preparation prepare, Limits limits)
    : m_source(source), m_prepare(std::move(prepare)), m_limits(limits) {
    m_limits.workers = std::max(1, m_limits.workers);
    m_limits.maxItems = std::max<std::size_t>(1, m_limits.maxItems);
    m_workers.reserve(static_cast<std::size_t>(m_limits.workers));
    try {
        for (int i = 0; i < m_limits.workers; ++i) {
            m_workers.emplace_back([this] { work(); });
        }
    } catch (...) {
        // Fewer threads than asked for: the ones that started do the work.
        if (m_workers.empty()) {
            throw;
        }
    }
}

ItemPipeline::~ItemPipeline() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_queue.clear();
    }
    m_workReady.notify_all();
    for (std::thread& worker : m_workers) {
        worker.join();
    }
}

void ItemPipeline::queueMore() {
    while (!m_exhausted && m_window.size() < m_limits.maxItems) {
        if (!m_window.empty()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The items queued and not made yet count as big as the
            // biggest made so far; before any is made, one per worker.
            const std::size_t unmade = m_window.size() - m_readyCount;
            const bool full = m_largestBytes == 0
                                  ? unmade >= static_cast<std::size_t>(m_limits.workers)
                                  : m_readyBytes + unmade * m_largestBytes >= m_limits.maxBytes;
            if (full) {
                return;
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
            return;
        }
        if (!slot->job) {
            m_exhausted = true;
            return;
        }
        m_window.push_back(slot);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(slot));
        }
        m_workReady.notify_one();
    }
}

std::shared_ptr<IAssetQueryResult> ItemPipeline::next() {
    queueMore();
    if (m_window.empty()) {
        return nullptr;
    }
    const std::shared_ptr<Slot> slot = m_window.front();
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

void ItemPipeline::work() {
    for (;;) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_workReady.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_stop) {
                return;
            }
            slot = std::move(m_queue.front());
            m_queue.pop_front();
        }
        std::shared_ptr<IAssetQueryResult> result;
        std::exception_ptr error;
        std::size_t bytes = 0;
        bool wake = false;
        try {
            result = slot->job();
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
        slot->job = nullptr;  // what the job holds (bytes of an mbox entry) goes now
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            slot->result = std::move(result);
            slot->error = error;
            slot->bytes = bytes;
            slot->done = true;
            m_readyBytes += bytes;
            ++m_readyCount;
            m_largestBytes = std::max(m_largestBytes, bytes);
            wake = m_wakeAt != 0 && m_readyCount >= m_wakeAt;
        }
        if (wake) {
            m_itemDone.notify_one();
        }
    }
}

}  // namespace QuorvelMIMEEngineCommon
