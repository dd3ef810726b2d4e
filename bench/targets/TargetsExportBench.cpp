// Exports a generated Apple Mail library (older layout) into one target
// format through the engine, as the application does, and reports the time.
//
//   targets_export_bench generate <messages> <library directory>
//       writes an older-layout library: one account with 10 mailboxes (one of
//       them nested), messages of 1 KB to 40 KB, every 50th with a 200 KB
//       base64 attachment.
//   targets_export_bench export <format code> <library directory> <destination>
//       loads the library, selects every folder and exports it into
//       <destination>/Brindlemark (format codes 2, 12, 5, 6, 1).
//
// run.sh drives both for every format and compares with cat.

#include "engine/export/ExportRun.h"
#include "engine/model/IAssetStore.h"
#include "engine/sources/MailSourceStore.h"
#include "tests/support/AppleMailFixtures.h"

#include <boost/filesystem.hpp>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

using namespace QuorvelMIMEEngineCommon;
namespace fs = boost::filesystem;
namespace ts = brindlemark::testsupport;

namespace {

int usage() {
    std::cerr << "usage: targets_export_bench generate <messages> <library>\n"
                 "       targets_export_bench export <format> <library> <destination>\n";
    return 2;
}

int generate(long count, const fs::path& library) {
    const fs::path account = library / "IMAP-bench@imap.example.com";
    const char* mailboxes[] = {
        "INBOX.mbox",  "Sent.mbox",   "Drafts.mbox",   "Archive.mbox", "Lists.mbox",
        "Family.mbox", "Travel.mbox", "Receipts.mbox", "Work.mbox",    "Work.mbox/Projects.mbox"};
    std::vector<fs::path> dirs;
    for (const char* m : mailboxes)
        dirs.push_back(ts::makeV1Mailbox(account / m));

    std::mt19937 random(20260101);
    std::uniform_int_distribution<int> bodyLines(10, 500);
    std::string attachment(200 * 1024, '\0');
    for (char& c : attachment)
        c = static_cast<char>(random());
    const std::string attachmentBase64 = ts::base64Lines(attachment);

    long long bytes = 0;
    for (long i = 0; i < count; ++i) {
        const std::string subject = "Benchmark message " + std::to_string(i);
        std::string body;
        const int lines = bodyLines(random);
        for (int l = 0; l < lines; ++l)
            body += (l % 37 == 5 ? "From the desk of line " : "Some ordinary text of line ") + std::to_string(l) +
                    ", long enough to look like mail.\r\n";
        const std::string message = i % 50 == 0 ? ts::mixedMessage(subject, body, "data.bin", attachmentBase64, false)
                                                : ts::textMessage(subject, body);
        bytes += static_cast<long long>(message.size());
        ts::writeEmlx(dirs[static_cast<size_t>(i) % dirs.size()], std::to_string(i + 1), message);
    }
    std::cout << "messages " << count << "\nmessage bytes " << bytes << "\n";
    return 0;
}

void collectFolders(const std::shared_ptr<IAssetFolder>& folder, std::vector<std::shared_ptr<IAssetFolder>>& out) {
    for (const auto& child : folder->children()) {
        out.push_back(child);
        collectFolders(child, out);
    }
}

int exportLibrary(int format, const fs::path& library, const fs::path& destination) {
    const auto start = std::chrono::steady_clock::now();
    const MailSourceLoad source = loadMailSource(library.string(), nullptr, nullptr);
    if (source.result != PopulateOk) {
        std::cerr << "library did not load\n";
        return 1;
    }
    std::vector<std::shared_ptr<IAssetFolder>> folders;
    collectFolders(source.store->rootFolder(), folders);

    ExportRunSettings settings;
    settings.destination = destination.string();
    settings.targetFormat = format;
    fs::create_directories(destination);
    const ExportRunResult run = runExport(settings, folders, nullptr, nullptr);
    const ExportSummary& summary = run.summary;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::cout << "format " << format << "\nstatus " << summary.status << "\nprocessed " << summary.processedCount
              << "\nskipped " << summary.skippedCount << "\ntime " << seconds << "\n";
    return summary.status == ExportCompleted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "generate" && argc == 4) return generate(std::atol(argv[2]), argv[3]);
    if (command == "export" && argc == 5) return exportLibrary(std::atoi(argv[2]), argv[3], argv[4]);
    return usage();
}
