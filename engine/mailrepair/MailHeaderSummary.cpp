#include "engine/mailrepair/MailHeaderSummary.h"

#include "util/NameUtils.h"
#include "util/TextConversion.h"
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkDateTime.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkString.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace QuorvelMIMEEngineCommon {

namespace {

std::wstring wideText(const CkString& text) { return bytes_to_wstring(text.getUtf16(), text.getSizeUtf16()); }

// The header block (up to the first empty line), each line ended by CR LF.
// A line ends at LF, CR or CR LF: a file with CR line ends (or CR LF ones)
// must give its header fields, not one long first line, and not its body.
void headerBlockCrLf(std::string_view bytes, std::vector<char>& out) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = std::min(bytes.find('\n', pos), bytes.find('\r', pos));
        const std::size_t lineEnd = end == std::string_view::npos ? bytes.size() : end;
        if (lineEnd == pos) {
            return;  // the empty line that ends the header block
        }
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                   bytes.begin() + static_cast<std::ptrdiff_t>(lineEnd));
        out.push_back('\r');
        out.push_back('\n');
        pos = lineEnd + 1;
        if (lineEnd < bytes.size() && bytes[lineEnd] == '\r' && pos < bytes.size() && bytes[pos] == '\n') {
            ++pos;  // CR LF is one line end
        }
    }
}

}  // namespace

MailHeaderSummary summarizeMailHeader(std::string_view messageBytes) {
    // The header block alone, in CR LF form: only header fields are read.
    std::vector<char> header;
    headerBlockCrLf(messageBytes, header);
    CkByteData bytes;
    bytes.append2(header.data(), header.size());
    CkEmail email;
    email.SetFromMimeBytes(bytes);  // a message the kit cannot parse still gets empty texts

    CkString sender;
    CkString subject;
    CkString date;
    email.get_From(sender);
    email.get_Subject(subject);
    email.get_EmailDateStr(date);

    MailHeaderSummary summary;
    summary.description =
        L"From : " + wideText(sender) + L"\r\nDate : " + wideText(date) + L"\r\nSubject : " + wideText(subject);
    summary.name = sanitizeItemName(wideText(subject));
    // The message's own date whatever its year (1970 and dates outside the
    // 32-bit count included); an undated message gets the current time.
    const std::unique_ptr<CkDateTime> dt = email.GetDt();
    summary.unixTime = dt && dt->hasDate() ? dt->GetAsUnixTime64(true) : static_cast<int64_t>(std::time(nullptr));
    return summary;
}

}  // namespace QuorvelMIMEEngineCommon
