#pragma once

#include <cstdint>
#include <string>

namespace QuorvelMIMEEngineCommon {

// Progress reporting of loads and exports. The engine calls it on its own
// worker thread; an implementation that touches a user interface hands the
// work to the main thread itself.
class IProgressPresenter {
public:
    virtual ~IProgressPresenter() = default;

    virtual void setCurrentTotal(int64_t total) = 0;
    virtual void setOverallTotal(int64_t total) = 0;
    virtual void advance(int64_t units) = 0;
    virtual void setCurrentLabel(const std::wstring& label) = 0;
    virtual void setOverallLabel(const std::wstring& label) = 0;
    virtual void setMessage(const std::wstring& message) = 0;
    virtual void setFilePath(const std::wstring& path) = 0;
};

}  // namespace QuorvelMIMEEngineCommon
