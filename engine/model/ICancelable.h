#pragma once

namespace QuorvelMIMEEngineCommon {

// A cancel request, polled by the engine: after each copied item and before
// each directory entry of a store's tree walk. Implementations keep their
// flag in a std::atomic<bool>: it is set on one thread and read on another.
class ICancelable {
public:
    virtual ~ICancelable() = default;
    virtual bool isCancelled() = 0;
};

} // namespace QuorvelMIMEEngineCommon
