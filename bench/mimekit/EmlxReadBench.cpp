// Time per message of making .emlx items: EMLXEmailAsset::fromFile, whose
// e-mail takes over the repaired entity, against the same steps with the
// e-mail parsed again from the entity's rendering (as fromFile did before).
// Both passes read every .emlx file below the root, alternating, and each
// reports the median of the rounds.
//
//   emlx_read_bench ROOT [ROUNDS]   (default 7 rounds)
//
// bench/mimekit/run-emlx.sh makes a library with the export benchmark's
// generator and runs this in a release build.

#include "engine/applemail/AppleMailLayout.h"
#include "engine/applemail/EMLXEmailAsset.h"
#include "engine/applemail/EmlxFile.h"
#include "engine/applemail/PartialMessage.h"
#include "engine/mailrepair/MailRepair.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = boost::filesystem;
using namespace QuorvelMIMEEngineCommon;

// The steps of fromFile with the e-mail parsed from the rendering; returns
// the length of the description text, so that nothing is left out.
std::size_t parsedTwice(const std::string& path) {
    EmlxFileContents contents = readEmlxFile(path);
    if (!contents.opened || contents.tooLarge || contents.message.empty()) return 0;
    CkMime entity;
    entity.put_Utf8(true);
    CkEmail email;
    email.put_Utf8(true);
    if (entity.LoadMimeBytes(contents.message.data(), contents.message.size())) {
        std::string().swap(contents.message);
        repairMimeHeaders(entity);
        std::vector<int32_t> partPath;
        const fs::path p(path);
        loadEmlxParts(entity, partPath, applemail::emlxBaseName(p), p.parent_path());
    }
    CkString mime;
    entity.GetMime(mime);
    if (!email.SetFromMimeText(mime)) return 0;
    CkString from, subject, date;
    email.get_From(from);
    email.get_Subject(subject);
    email.get_EmailDateStr(date);
    return from.view().size() + subject.view().size() + date.view().size();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: emlx_read_bench ROOT [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::vector<std::string> files;
    for (fs::recursive_directory_iterator it(argv[1]), end; it != end; ++it) {
        if (fs::is_regular_file(it->status()) && it->path().extension() == ".emlx")
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no .emlx file below %s\n", argv[1]);
        return 1;
    }
    std::vector<double> before, after;
    std::size_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        for (const std::string& f : files)
            sink += parsedTwice(f);
        auto t1 = std::chrono::steady_clock::now();
        for (const std::string& f : files)
            sink += EMLXEmailAsset::fromFile(f)->description().size();
        auto t2 = std::chrono::steady_clock::now();
        before.push_back(std::chrono::duration<double>(t1 - t0).count());
        after.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    const double n = static_cast<double>(files.size());
    const double b = median(before), a = median(after);
    std::printf("messages                         %zu (%d rounds, median)\n", files.size(), rounds);
    std::printf("parsed twice (before)            %8.3f s  %7.1f us/message\n", b, b / n * 1e6);
    std::printf("fromFile, taken over (after)     %8.3f s  %7.1f us/message\n", a, a / n * 1e6);
    std::printf("after / before                   %8.3f\n", a / b);
    return sink == 0 ? 1 : 0;
}
