#pragma once
// The thread count of the exports a test runs (BRINDLEMARK_EXPORT_THREADS),
// and the threads the process holds, to show that none outlives an export.

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace brindlemark::testsupport {

// Sets BRINDLEMARK_EXPORT_THREADS while it lives; the former value (or its
// absence) comes back when it goes.
class ScopedExportThreads {
public:
    explicit ScopedExportThreads(int threads) {
        if (const char* former = std::getenv(kName)) {
            m_former = former;
        }
        ::setenv(kName, std::to_string(threads).c_str(), 1);
    }
    ~ScopedExportThreads() {
        if (m_former) {
            ::setenv(kName, m_former->c_str(), 1);
        } else {
            ::unsetenv(kName);
        }
    }
    ScopedExportThreads(const ScopedExportThreads&) = delete;
    ScopedExportThreads& operator=(const ScopedExportThreads&) = delete;

private:
    static constexpr const char* kName = "BRINDLEMARK_EXPORT_THREADS";
    std::optional<std::string> m_former;
};

// The threads of this process now (the entries of /proc/self/task).
inline int processThreadCount() {
    int count = 0;
    for (boost::filesystem::directory_iterator it("/proc/self/task"), end; it != end; ++it) {
        ++count;
    }
    return count;
}

// The threads of this process before an export, counted once a thread has
// been started and ended: a runtime (ThreadSanitizer's) may add a thread of
// its own when the process starts its first one.
inline int threadCountBeforeExport() {
    std::thread([] {}).join();
    return processThreadCount();
}

}  // namespace brindlemark::testsupport
