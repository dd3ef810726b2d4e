// Reading the lines of mail text: one line at a time whatever its line end
// (LF, CR or CR LF), and a header block copied out with CR LF line ends.
#pragma once

#include <istream>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// Reads one line into the buffer (emptied first). A line ends at LF, at CR,
// or at CR LF; the line end is consumed, not stored. False at the end of the
// input when no byte was read.
bool readLine(std::istream& in, std::vector<char>& line);

// Appends the bytes up to the first empty line to out, each line followed by
// CR LF. CR bytes are copied as they are (CR LF comes out as CR CR LF); a
// last line without LF gets CR LF too. Callers read header fields only.
void toCrLf(const char* first, const char* last, std::vector<char>& out);

}  // namespace QuorvelMIMEEngineCommon
