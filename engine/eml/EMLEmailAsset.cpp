#include "engine/eml/EMLEmailAsset.h"

#include "engine/mailrepair/MailRepair.h"
#include "engine/model/PstMessageConversion.h"
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "util/NameUtils.h"
#include "util/TextConversion.h"
#include "engine/mailrepair/MailHeaderSummary.h"
#include "engine/mbox/MboxFormat.h"
#include "platform/mimekit/Envelope.h"

#include <string_view>
#include <utility>
#include <vector>

namespace QuorvelMIMEEngineCommon {

EMLEmailAsset::EMLEmailAsset(std::vector<char> content) : m_content(std::move(content)) {}

bool EMLEmailAsset::hasContent() const { return !m_content.empty(); }

// A file that starts with an envelope line is written without it: the mbox
// entry has its separator line, and a .eml file holds the message alone.
bool EMLEmailAsset::writeMboxEntry(std::ostream& out) {
    const std::string_view bytes = mimekit::withoutEnvelopeLine(std::string_view(m_content.data(), m_content.size()));
    return writeMboxEntryForMime(out, summarizeMailHeader(bytes).unixTime, bytes);
}

bool EMLEmailAsset::writeMime(std::ostream& out) {
    const std::string_view bytes = mimekit::withoutEnvelopeLine(std::string_view(m_content.data(), m_content.size()));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return static_cast<bool>(out);
}

bool EMLEmailAsset::convertToPstMessage(pst::pst_file* file, std::shared_ptr<pst::message> message) {
    const PstMessageConversion conversion = pstMessageConversion();
    if (!conversion) {
        return false;
    }
    CkMime entity;
    entity.put_Utf8(true);
    if (entity.LoadMimeBytes(m_content.data(), m_content.size())) {
        repairMimeHeaders(entity);
    }
    CkString mime;
    entity.GetMime(mime);
    CkEmail email;
    email.put_Utf8(true);
    if (!email.SetFromMimeText(mime)) {
        // Nothing that could be converted: the message stays as it was.
        return false;
    }

    // The item's texts, from the header with CR LF line ends.
    std::vector<char> header;
    toCrLf(m_content.data(), m_content.data() + m_content.size(), header);
    CkByteData headerBytes;
    headerBytes.append2(header.data(), header.size());
    CkEmail headerEmail;
    headerEmail.put_Utf8(true);
    headerEmail.SetFromMimeBytes(headerBytes);
    CkString from;
    CkString date;
    CkString subject;
    headerEmail.get_From(from);
    headerEmail.get_EmailDateStr(date);
    headerEmail.get_Subject(subject);
    const auto wide = [](const CkString& text) { return bytes_to_wstring(text.getUtf16(), text.getSizeUtf16()); };
    setDescription(L"From : " + wide(from) + L"\r\nDate : " + wide(date) + L"\r\nSubject : " + wide(subject));
    setName(sanitizeItemName(wide(subject)));

    conversion(file, email, message, false);
    return true;
}

}  // namespace QuorvelMIMEEngineCommon
