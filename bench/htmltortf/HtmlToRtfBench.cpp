// Time of encapsulating HTML bodies in RTF when they are full of elements that
// are not in the encapsulation's tables and have no end tag: each such element
// is copied raw up to its end tag, or, when none comes, up to its first '>'.
//
//   htmltortf_bench [characters]    (default 1000000)
//
// For each body shape: its length, the best and the median of five runs, and
// the size of the RTF text. Half and a quarter of the length are timed too, to
// show how the time grows with the length.

#include "engine/pstconvert/HtmlToRtf.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace QuorvelMIMEEngineCommon;

namespace {

struct Shape {
    const char* name;
    std::function<std::wstring(long)> unit;  // the n-th repeated piece
};

// The body of about `characters` characters: an html frame, then the pieces.
std::wstring makeBody(const Shape& shape, long characters) {
    std::wstring html = L"<html><head><title>Bench</title></head><body>\r\n";
    for (long n = 0; static_cast<long>(html.size()) < characters; ++n) {
        html += shape.unit(n);
    }
    return html + L"</body></html>\r\n";
}

double secondsFor(const std::wstring& html, std::size_t& rtfSize) {
    const auto start = std::chrono::steady_clock::now();
    const std::string rtf = encapsulateHtmlInRtf(html);
    const auto end = std::chrono::steady_clock::now();
    rtfSize = rtf.size();
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long characters = argc > 1 ? std::atol(argv[1]) : 1000000;
    if (characters <= 0) {
        std::fprintf(stderr, "usage: htmltortf_bench [characters]\n");
        return 2;
    }
    const std::vector<Shape> shapes = {
        {"<dd> definition list",
         [](long n) { return L"<dt>Term " + std::to_wstring(n) + L"<dd>Its definition, unclosed\r\n"; }},
        {"Word <o:p>", [](long n) { return L"<p class=MsoNormal>Line " + std::to_wstring(n) + L"<o:p>&nbsp;</p>\r\n"; }},
        {"<option> list", [](long n) { return L"<option value=" + std::to_wstring(n) + L">Choice\r\n"; }},
        {"all three, and closed ones",
         [](long n) {
             return L"<dd>a <o:p>b <option value=" + std::to_wstring(n) + L">c <x-y>closed</x-y> <!-- </dd> -->\r\n";
         }},
    };

    std::printf("%-28s %10s %10s %10s %12s\n", "body", "characters", "best s", "median s", "RTF bytes");
    bool underGoal = true;
    for (const Shape& shape : shapes) {
        for (const long length : {characters / 4, characters / 2, characters}) {
            const std::wstring html = makeBody(shape, length);
            std::vector<double> times;
            std::size_t rtfSize = 0;
            for (int run = 0; run < 5; ++run) {
                times.push_back(secondsFor(html, rtfSize));
            }
            std::sort(times.begin(), times.end());
            std::printf("%-28s %10zu %10.3f %10.3f %12zu\n", shape.name, html.size(), times.front(), times[2],
                        rtfSize);
            if (length == characters && times[2] >= 0.5) {
                underGoal = false;
            }
        }
    }
    std::printf("goal: every body of %ld characters under 0.5 s: %s\n", characters, underGoal ? "met" : "NOT met");
    return underGoal ? 0 : 1;
}
