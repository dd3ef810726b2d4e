// Loads an Apple Mail library and exports every mailbox into an mbox tree or
// an .eml tree (target formats 5 and 6) through the engine's front doors, as
// the application does: loadMailSource, then runExport into
// OUTPUT_DIR/Brindlemark. Prints one line: messages, seconds of the load and
// of the export, messages per second and the peak resident memory of the
// process.
//
// Usage: applemail_export_bench LIBRARY mbox|eml OUTPUT_DIR

#include "bench/MailFolders.h"
#include "engine/export/ExportRun.h"
#include "engine/model/AssetCodes.h"
#include "engine/model/IAssetFolder.h"
#include "engine/model/IAssetStore.h"
#include "engine/sources/MailSourceStore.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace QuorvelMIMEEngineCommon;

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[2], "mbox") != 0 && std::strcmp(argv[2], "eml") != 0)) {
        std::fprintf(stderr, "usage: %s LIBRARY mbox|eml OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string library = argv[1];
    const bool mbox = std::strcmp(argv[2], "mbox") == 0;
    const std::string output = argv[3];

    const auto loadStart = std::chrono::steady_clock::now();
    const MailSourceLoad source = loadMailSource(library, nullptr, nullptr);
    if (source.result != PopulateOk) {
        std::fprintf(stderr, "the library did not load\n");
        return 1;
    }
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    long long messages = 0;
    brindlemark::bench::collectMailFolders(source.store->rootFolder(), folders, messages);
    const double loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();

    ExportRunSettings settings;
    settings.destination = output;
    settings.targetFormat = mbox ? TargetFormatMbox : TargetFormatEmlMirrored;
    const auto start = std::chrono::steady_clock::now();
    const ExportRunResult run = runExport(settings, folders, nullptr, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const ExportSummary& summary = run.summary;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "format=%s messages=%lld processed=%lld skipped=%lld status=%d load_s=%.3f export_s=%.3f "
        "msgs_per_s=%.0f peak_rss_mib=%.1f\n",
        argv[2], messages, static_cast<long long>(summary.processedCount), static_cast<long long>(summary.skippedCount),
        static_cast<int>(summary.status), loadSeconds, seconds,
        seconds > 0 ? static_cast<double>(summary.processedCount) / seconds : 0.0,
        static_cast<double>(usage.ru_maxrss) / 1024.0);
    return summary.status == ExportCompleted ? 0 : 1;
}
