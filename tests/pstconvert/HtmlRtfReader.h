#pragma once

#include <string>
#include <string_view>

namespace pstconverttest {

// Reads the HTML back out of an RTF text that encapsulates it, the way a
// de-encapsulating reader of Outlook's HTML-in-RTF form does:
// - the text must start "{\rtf1" and declare \fromhtml1 before its first text;
// - the font, colour and style tables and every ignorable "{\*\..." group but
//   "{\*\htmltag...}" are skipped; the \htmltag parameter is ignored and the
//   group's content is copied;
// - text outside \htmltag groups is copied unless \htmlrtf is on (a state
//   saved and restored with the groups);
// - \par and \line give CR LF, \tab a tab, \{ \} \\ their character, \'hh a
//   Latin-1 byte, \uN the UTF-16 code unit N (negative N + 65536) with the
//   \ucN fallback characters skipped; surrogate pairs are joined; raw CR and
//   LF are ignored; other control words are dropped.
// Throws std::runtime_error when the groups do not balance (a '}' with no
// open group, text after the document's last '}', a group left open).
std::wstring deencapsulateHtml(std::string_view rtf);

}  // namespace pstconverttest
