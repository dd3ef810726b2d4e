// Exports one large mbox file (an Apple Mail mailbox export) into .eml files
// through the engine, and reports throughput and peak memory.
//
//   mbox_export_bench generate <megabytes> <export directory>
//       writes <export directory>/Big.mbox/mbox: messages of 2 KB to 60 KB
//       with, every 500th message, a 6 MB base64 attachment (the largest).
//   mbox_export_bench export <export directory> <output directory>
//       loads the export as the application does and copies every message
//       into <output directory>/Mails as .eml files.
//
// run.sh drives both and compares with cat over the same file.

#include "engine/eml/EMLAssetStore.h"
#include "engine/mailboxexport/AppleMailArchiveStore.h"
#include "engine/model/IProgressPresenter.h"

#include <boost/filesystem.hpp>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

using namespace QuorvelMIMEEngineCommon;
namespace fs = boost::filesystem;

namespace {

struct CountingPresenter : IProgressPresenter {
    int64_t total = 0;
    int64_t advanced = 0;
    int64_t items = 0;
    int64_t largest = 0;
    void setCurrentTotal(int64_t value) override { total = value; }
    void setOverallTotal(int64_t) override {}
    void advance(int64_t units) override {
        advanced += units;
        ++items;
        largest = std::max(largest, units);
    }
    void setCurrentLabel(const std::wstring&) override {}
    void setOverallLabel(const std::wstring&) override {}
    void setMessage(const std::wstring&) override {}
    void setFilePath(const std::wstring&) override {}
};

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string base64Block(std::size_t bytes, std::mt19937& random) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes + bytes / 76 + 1);
    for (std::size_t i = 0; i < bytes; ++i) {
        out += alphabet[random() % 64];
        if (i % 76 == 75) {
            out += '\n';
        }
    }
    out += '\n';
    return out;
}

int generate(long megabytes, const fs::path& exportDirectory) {
    const fs::path mailbox = exportDirectory / "Big.mbox";
    fs::create_directories(mailbox);
    std::ofstream out((mailbox / "mbox").string(), std::ios::binary | std::ios::trunc);
    std::mt19937 random(42);
    const uint64_t target = static_cast<uint64_t>(megabytes) << 20;
    uint64_t written = 0;
    std::string text;
    for (long n = 1; written < target; ++n) {
        std::string m =
            "From sender@example.com Tue Mar 05 14:30:00 2002\n"
            "From: Sender " +
            std::to_string(n) +
            " <sender@example.com>\n"
            "To: Receiver <receiver@example.com>\n"
            "Subject: Message number " +
            std::to_string(n) +
            "\n"
            "Date: Tue, 05 Mar 2002 14:30:00 +0000\n"
            "Message-ID: <" +
            std::to_string(n) +
            "@example.com>\n"
            "MIME-Version: 1.0\n";
        if (n % 500 == 0) {
            m += "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nSee attached.\n"
                 "--b\nContent-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
                 "Content-Disposition: attachment; filename=\"big.bin\"\n\n" +
                 base64Block(6u << 20, random) + "--b--\n";
        } else {
            m += "Content-Type: text/plain; charset=us-ascii\n\n";
            const std::size_t lines = 30 + random() % 800;
            for (std::size_t i = 0; i < lines; ++i) {
                m += (i % 97 == 5) ? "From a line that needs quoting\n"
                                   : "The quick brown fox jumps over the lazy dog, line " + std::to_string(i) + ".\n";
            }
        }
        m += "\n";
        out << m;
        written += m.size();
    }
    out.close();
    if (!out) {
        std::cerr << "could not write the mbox file\n";
        return 1;
    }
    std::cout << "generated " << (mailbox / "mbox").string() << ": " << written << " bytes\n";
    return 0;
}

int exportMbox(const fs::path& exportDirectory, const fs::path& outputDirectory) {
    auto source = std::make_shared<AppleMailArchiveStore>(exportDirectory.string(), L"Apple Mail Database");
    if (source->populate(nullptr, nullptr, nullptr, false, true) != PopulateOk || !source->rootFolder() ||
        source->rootFolder()->childCount() == 0) {
        std::cerr << "no mailbox export found in " << exportDirectory << "\n";
        return 1;
    }
    auto target = std::make_shared<EMLAssetStore>((outputDirectory / "Mails").string());
    target->populate(nullptr, nullptr, nullptr, true, false);

    auto presenter = std::make_shared<CountingPresenter>();
    const auto start = std::chrono::steady_clock::now();
    int64_t processed = 0;
    int64_t skipped = 0;
    for (const auto& folder : source->rootFolder()->children()) {
        folder->resetEnumeration();
        auto into = target->folderForSource(folder);
        const ExportSummary summary = into->exportAssetsFrom(folder, presenter, nullptr, nullptr, ExportSummary{});
        processed += summary.processedCount;
        skipped += summary.skippedCount;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double megabytes = static_cast<double>(presenter->total) / (1 << 20);
    std::printf("messages written   %lld (skipped %lld)\n", static_cast<long long>(processed),
                static_cast<long long>(skipped));
    std::printf("mbox size          %.1f MB\n", megabytes);
    std::printf("largest message    %.1f MB\n", static_cast<double>(presenter->largest) / (1 << 20));
    std::printf("time               %.2f s\n", seconds);
    std::printf("throughput         %.1f MB/s\n", megabytes / seconds);
    std::printf("peak memory (RSS)  %.1f MB\n", static_cast<double>(peakRssKb()) / 1024);
    return skipped == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 4) {
        return generate(std::atol(argv[2]), argv[3]);
    }
    if (mode == "export" && argc == 4) {
        return exportMbox(argv[2], argv[3]);
    }
    std::cerr << "usage: mbox_export_bench generate <megabytes> <export directory>\n"
                 "       mbox_export_bench export <export directory> <output directory>\n";
    return 64;
}
