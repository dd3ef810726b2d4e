// Time and memory of the MIME kit layer on one large message: a text body
// and one binary attachment of the given size (30 MB by default), base64-
// encoded, about 40 MB in all.
//
//   mimekit_bench [attachment megabytes]
//
// Each step reports its wall time and the process's resident memory after
// it, and the peak, in multiples of the message size above the memory the
// generated message itself takes.

#include "engine/mailrepair/MailRepair.h"
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

double residentMb() {
    long pages = 0;
    long resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakMb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string makeMessage(std::size_t attachmentBytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(42);
    std::string m =
        "From: Sender <sender@example.org>\r\nTo: Receiver <receiver@example.org>\r\n"
        "Subject: large attachment\r\nDate: 5-Mar-02 14:30 +0100\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"bench-boundary\"\r\n\r\n"
        "--bench-boundary\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    for (int i = 0; i < 2000; ++i) {
        m += "A line of the text body, long enough to look like a real paragraph of mail.\r\n";
    }
    m += "--bench-boundary\r\nContent-Type: application/octet-stream\r\n"
         "Content-Disposition: attachment; filename=\"big.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    const std::size_t chars = (attachmentBytes + 2) / 3 * 4;
    m.reserve(m.size() + chars + chars / 76 * 2 + 64);
    for (std::size_t i = 0; i < chars; ++i) {
        m.push_back(alphabet[rng() % 64]);
        if (i % 76 == 75) {
            m += "\r\n";
        }
    }
    m += "\r\n--bench-boundary--\r\n";
    return m;
}

struct Clock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }
};

}  // namespace

int main(int argc, char** argv) {
    const std::size_t attachmentMb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 30;
    const std::string message = makeMessage(attachmentMb * 1024 * 1024);
    const double messageMb = static_cast<double>(message.size()) / (1024.0 * 1024.0);
    const double baseline = residentMb();
    std::printf("message            %.1f MB (attachment %zu MB)\n", messageMb, attachmentMb);
    std::printf("resident baseline  %.1f MB\n", baseline);
    auto report = [&](const char* step, double seconds) {
        std::printf("%-34s %7.3f s   resident +%6.1f MB (%.1f x message)\n", step, seconds, residentMb() - baseline,
                    (residentMb() - baseline) / messageMb);
    };

    double total = 0;
    {
        CkMime mime;
        mime.put_Utf8(true);
        Clock c;
        const bool ok = mime.LoadMimeBytes(message.data(), message.size());
        total += c.seconds();
        report(ok ? "CkMime load" : "CkMime load FAILED", c.seconds());

        CkString rendered;
        Clock r;
        mime.GetMime(rendered);
        total += r.seconds();
        report(rendered.view() == message ? "render unchanged (identical)" : "render unchanged (DIFFERS)", r.seconds());

        Clock h;
        mime.SetHeaderField("Subject", "changed");
        mime.GetMime(rendered);
        report("header change + render", h.seconds());

        Clock p;
        QuorvelMIMEEngineCommon::repairMimeHeaders(mime);
        mime.GetMime(rendered);
        report("repairMimeHeaders + render", p.seconds());

        CkEmail email;
        Clock e;
        email.SetFromMimeText(rendered);
        report("CkEmail parse", e.seconds());

        CkByteData data;
        Clock a;
        email.GetAttachmentData(0, data);
        report("attachment decode", a.seconds());
        std::printf("attachment bytes   %zu\n", data.getSize());
    }
    const double peak = peakMb() - baseline;
    std::printf("load + render      %.3f s\n", total);
    std::printf("peak above baseline %.1f MB (%.1f x message)\n", peak, peak / messageMb);
    return 0;
}
