#include "engine/mailrepair/LineReading.h"

#include <string>

namespace QuorvelMIMEEngineCommon {

bool readLine(std::istream& in, std::vector<char>& line) {
    line.clear();
    bool any = false;
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) {
            return any;
        }
        if (c == '\n') {
            return true;
        }
        if (c == '\r') {
            if (in.peek() == '\n') {
                in.get();
            }
            return true;
        }
        line.push_back(static_cast<char>(c));
        any = true;
    }
}

void toCrLf(const char* first, const char* last, std::vector<char>& out) {
    while (first < last) {
        const char* lf = first;
        while (lf < last && *lf != '\n') {
            ++lf;
        }
        if (lf == first) {
            return;  // an empty line ends the header block
        }
        out.insert(out.end(), first, lf);
        out.push_back('\r');
        out.push_back('\n');
        first = lf < last ? lf + 1 : lf;
    }
}

}  // namespace QuorvelMIMEEngineCommon
