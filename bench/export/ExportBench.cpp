// One export of an Apple Mail library into one target format, as the
// application runs it: loadMailSource, every mail folder selected, runExport
// into DESTINATION/Brindlemark. run.sh times the whole process (wall, CPU and
// peak memory from the operating system) and sets BRINDLEMARK_EXPORT_THREADS
// for each run; this program prints what only it knows, on one line:
//
//   format=5 messages=50000 processed=50000 skipped=0 status=0 load_s=0.412 export_s=8.301
//
// Usage: export_bench FORMAT LIBRARY DESTINATION   (FORMAT 5, 6, 2 or another
// target format code; DESTINATION must exist). Exit status 0 when the export
// completed, 1 when it did not, 2 on bad arguments.

#include "bench/MailFolders.h"
#include "engine/export/ExportRun.h"
#include "engine/model/AssetCodes.h"
#include "engine/model/IAssetFolder.h"
#include "engine/model/IAssetStore.h"
#include "engine/sources/MailSourceStore.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace QuorvelMIMEEngineCommon;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const long format = argc == 4 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 4 || end == argv[1] || *end != '\0' || format <= 0) {
        std::fprintf(stderr, "usage: %s FORMAT LIBRARY DESTINATION\n", argv[0]);
        return 2;
    }

    const auto loadStart = std::chrono::steady_clock::now();
    const MailSourceLoad source = loadMailSource(argv[2], nullptr, nullptr);
    if (source.result != PopulateOk) {
        std::fprintf(stderr, "the library did not load: %s\n", argv[2]);
        return 1;
    }
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    long long messages = 0;
    brindlemark::bench::collectMailFolders(source.store->rootFolder(), folders, messages);
    const double loadSeconds = secondsSince(loadStart);

    ExportRunSettings settings;
    settings.destination = argv[3];
    settings.targetFormat = static_cast<int32_t>(format);
    const auto exportStart = std::chrono::steady_clock::now();
    const ExportRunResult run = runExport(settings, folders, nullptr, nullptr);
    const double exportSeconds = secondsSince(exportStart);
    const ExportSummary& summary = run.summary;

    std::printf("format=%ld messages=%lld processed=%lld skipped=%lld status=%d load_s=%.3f export_s=%.3f\n", format,
                messages, static_cast<long long>(summary.processedCount), static_cast<long long>(summary.skippedCount),
                static_cast<int>(summary.status), loadSeconds, exportSeconds);
    return summary.status == ExportCompleted ? 0 : 1;
}
