#include "platform/mimekit/Envelope.h"

namespace mimekit {

bool linesEndWithCrAlone(std::string_view text) {
    return text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos;
}

namespace {

// The length of one envelope line at the start of text, as below.
std::size_t oneEnvelopeLine(std::string_view text, bool crAlone) {
    if (text.substr(0, 5) != "From ") return 0;
    // "From : ann@example.com" is a From field in the obsolete form that lets
    // blanks stand before the colon, not an envelope line.
    const std::size_t afterBlanks = text.find_first_not_of(" \t", 5);
    if (afterBlanks != std::string_view::npos && text[afterBlanks] == ':') return 0;
    const std::size_t end = text.find(crAlone ? '\r' : '\n');
    return end == std::string_view::npos ? text.size() : end + 1;
}

}  // namespace

std::size_t envelopeLineLength(std::string_view text) {
    // A message saved from mbox files more than once carries one envelope line
    // for each time: all of them go.
    const bool crAlone = linesEndWithCrAlone(text);
    std::size_t length = 0;
    while (const std::size_t next = oneEnvelopeLine(text.substr(length), crAlone)) {
        length += next;
    }
    return length;
}

}  // namespace mimekit
