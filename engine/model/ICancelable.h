#pragma once

#include <memory>

namespace QuorvelMIMEEngineCommon {

// A cancel request, polled by the engine: after each copied item and before
// each directory entry of a store's tree walk. Implementations keep their
// flag in a std::atomic<bool>: it is set on one thread and read on another.
class ICancelable {
public:
    virtual ~ICancelable() = default;
    virtual bool isCancelled() = 0;
};

// The one cancel test of the engine: a cancel source is optional, and none
// never cancels.
inline bool cancelRequested(const std::shared_ptr<ICancelable>& cancel) { return cancel && cancel->isCancelled(); }

}  // namespace QuorvelMIMEEngineCommon
