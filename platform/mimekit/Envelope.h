// The envelope line of a message saved from an mbox file: "From ", the
// sender and a date, up to its line end, at the very start of the text. It
// is no part of the message: the MIME layer parses, repairs and renders what
// follows it, and no .eml file or mbox entry is written starting with it.
#pragma once

#include <cstddef>
#include <string_view>

namespace mimekit {

// True when the text's lines end with CR alone: it holds a CR and no LF. Only
// in such a text is a lone CR a line end.
bool linesEndWithCrAlone(std::string_view text);

// The length of the envelope line at the start of text, its line end
// included (LF or CR LF; a lone CR only in a text whose lines end with CR
// alone); the whole text when it has no line end; 0 when the text does not
// start with "From ".
std::size_t envelopeLineLength(std::string_view text);

// The text without its envelope line.
inline std::string_view withoutEnvelopeLine(std::string_view text) { return text.substr(envelopeLineLength(text)); }

}  // namespace mimekit
