#include "engine/mbox/MBOXEmailAsset.h"

#include "engine/mbox/MboxFormat.h"
#include "engine/mailrepair/MailHeaderSummary.h"
#include "engine/mailrepair/MailRepair.h"
#include "engine/model/PstMessageConversion.h"
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"

#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace QuorvelMIMEEngineCommon {

MBOXEmailAsset::MBOXEmailAsset(std::vector<char> messageBytes, std::string separatorLine)
    : m_messageBytes(std::move(messageBytes)), m_separatorLine(std::move(separatorLine)) {}

std::shared_ptr<MBOXEmailAsset> MBOXEmailAsset::fromMessage(std::vector<char> messageBytes) {
    const MailHeaderSummary summary = summarizeMailHeader(std::string_view(messageBytes.data(), messageBytes.size()));
    auto asset = std::make_shared<MBOXEmailAsset>(std::move(messageBytes), mboxSeparatorLine(summary.unixTime));
    asset->setDescription(summary.description);
    asset->setName(summary.name);
    return asset;
}

bool MBOXEmailAsset::hasContent() const { return !m_messageBytes.empty(); }

bool MBOXEmailAsset::writeMboxEntry(std::ostream& out) {
    return writeMboxEntryRaw(out, m_separatorLine, std::string_view(m_messageBytes.data(), m_messageBytes.size()));
}

bool MBOXEmailAsset::writeMime(std::ostream& out) {
    unquoteMboxFromLines(std::string_view(m_messageBytes.data(), m_messageBytes.size()), out);
    out.flush();
    return static_cast<bool>(out);
}

bool MBOXEmailAsset::convertToPstMessage(pst::pst_file* file, std::shared_ptr<pst::message> message) {
    const PstMessageConversion conversion = pstMessageConversion();
    if (!conversion) {
        return false;
    }
    std::ostringstream unquoted;
    unquoteMboxFromLines(std::string_view(m_messageBytes.data(), m_messageBytes.size()), unquoted);
    CkByteData bytes;
    const std::string text = unquoted.str();
    bytes.append2(text.data(), text.size());

    CkEmail email;
    email.put_Utf8(true);
    CkMime entity;
    entity.put_Utf8(true);
    if (entity.LoadMimeBytes(bytes)) {
        repairMimeHeaders(entity);
    }
    CkString mime;
    entity.GetMime(mime);
    if (!email.SetFromMimeText(mime)) {
        return false;
    }
    conversion(file, email, message, false);
    return true;
}

}  // namespace QuorvelMIMEEngineCommon
