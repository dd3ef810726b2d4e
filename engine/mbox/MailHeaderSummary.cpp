#include "engine/mbox/MailHeaderSummary.h"

#include "engine/mailrepair/MailRepair.h"
#include "engine/util/NameUtils.h"
#include "engine/util/TextConversion.h"
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkDateTime.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkString.h"

#include <ctime>
#include <vector>

namespace QuorvelMIMEEngineCommon {

namespace {

std::wstring wideText(const CkString& text)
{
    return bytes_to_wstring(text.getUtf16(), text.getSizeUtf16());
}

} // namespace

MailHeaderSummary summarizeMailHeader(std::string_view messageBytes)
{
    // The header block alone, in CR LF form: only header fields are read.
    std::vector<char> header;
    toCrLf(messageBytes.data(), messageBytes.data() + messageBytes.size(), header);
    CkByteData bytes;
    bytes.append2(header.data(), header.size());
    CkEmail email;
    email.SetFromMimeBytes(bytes); // a message the kit cannot parse still gets empty texts

    CkString sender;
    CkString subject;
    CkString date;
    email.get_From(sender);
    email.get_Subject(subject);
    email.get_EmailDateStr(date);

    MailHeaderSummary summary;
    summary.description = L"From : " + wideText(sender) + L"\r\nDate : " + wideText(date) + L"\r\nSubject : " +
                          wideText(subject);
    summary.name = sanitizeItemName(wideText(subject));
    summary.unixTime = email.GetDt()->GetAsUnixTime(true);
    if (summary.unixTime == 0) {
        summary.unixTime = static_cast<int64_t>(std::time(nullptr));
    }
    return summary;
}

} // namespace QuorvelMIMEEngineCommon
