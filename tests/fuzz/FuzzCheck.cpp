#include "tests/fuzz/FuzzCheck.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <stdlib.h>

namespace brindlemark::fuzz {

void check(bool condition, const char* target, const char* rule, std::string_view detail) {
    if (condition) {
        return;
    }
    std::fprintf(stderr, "brindlemark fuzz: %s: invariant broken: %s\n", target, rule);
    if (!detail.empty()) {
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    }
    std::fflush(stderr);
    std::abort();
}

bool strictMailChecks() {
    static const bool on = [] {
        const char* value = std::getenv("BRINDLEMARK_FUZZ_STRICT_MAIL");
        return value == nullptr || std::string_view(value) != "0";
    }();
    return on;
}

bool hasLongDigitRun(std::string_view text) {
    std::size_t run = 0;
    for (const char c : text) {
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        if (run >= 10) {
            return true;
        }
    }
    return false;
}

namespace {

std::string& madeDirectory() {
    static std::string path;
    return path;
}

void removeMadeDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(madeDirectory(), ec);
}

}  // namespace

const std::string& workDirectory(const char* target) {
    static const std::string path = [target] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brindlemark-" + target + "-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("brindlemark fuzz: mkdtemp");
            std::abort();
        }
        madeDirectory() = pattern;
        std::atexit(removeMadeDirectory);
        return pattern;
    }();
    return path;
}

void initProcess() {
    static std::once_flag once;
    std::call_once(once, [] {
        setenv("TZ", "UTC", 1);
        tzset();
        std::setlocale(LC_ALL, "C");
    });
}

std::string printable(std::string_view bytes, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    if (bytes.size() > limit) {
        out += "...";
    }
    return out;
}

}  // namespace brindlemark::fuzz
