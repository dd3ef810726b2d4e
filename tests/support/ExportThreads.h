#pragma once
// The thread count of the exports a test runs (BRINDLEMARK_EXPORT_THREADS),
// and the threads the process holds, to show that none outlives an export.
// The counts are exact whatever the load: a thread that has been joined is
// never counted, however long the kernel takes to remove it.

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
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

// The threads of this process now that are not on their way out: the entries
// of /proc/self/task, less those whose kernel flags (the ninth field of their
// stat line) hold PF_EXITING. A thread that has been joined can still be
// listed for a while, as long as the kernel takes to tear it down (under load,
// long enough to be seen); it carries PF_EXITING before its joiner wakes, so
// it is not counted. A thread that has ended and is gone is not either.
inline int processThreadCount() {
    constexpr unsigned long kExiting = 0x4;  // PF_EXITING
    int count = 0;
    boost::system::error_code error;
    for (boost::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        std::ifstream in((it->path() / "stat").string());
        std::string line;
        if (!std::getline(in, line)) {
            continue;  // gone since it was listed
        }
        // "tid (name) state ppid pgrp session tty tpgid flags ...": the name
        // may hold spaces and parentheses, so the fields are read after the
        // last ')'.
        const std::size_t nameEnd = line.rfind(')');
        if (nameEnd == std::string::npos) {
            continue;
        }
        std::istringstream fields(line.substr(nameEnd + 1));
        std::string state;
        long long ppid = 0, pgrp = 0, session = 0, tty = 0, tpgid = 0;
        unsigned long flags = 0;
        if (!(fields >> state >> ppid >> pgrp >> session >> tty >> tpgid >> flags)) {
            continue;
        }
        if ((flags & kExiting) == 0) {
            ++count;
        }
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

// The threads of this process after an export, once the count has come down
// to the count before it: a worker that an export ends without waiting for it
// may still be running its last steps when the export returns. A thread that
// outlives the export for good keeps the count above the baseline; after a
// wait far longer than any thread takes to end, that count is given.
inline int threadCountAfterExport(int before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int count = processThreadCount();
    while (count > before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        count = processThreadCount();
    }
    return count;
}

}  // namespace brindlemark::testsupport
