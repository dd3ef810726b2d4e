#include "engine/mbox/MBOXEmailAsset.h"

#include "engine/mbox/MboxFormat.h"
#include "engine/mailrepair/MailHeaderSummary.h"

#include <string_view>
#include <utility>

namespace QuorvelMIMEEngineCommon {

MBOXEmailAsset::MBOXEmailAsset(std::vector<char> messageBytes, std::string separatorLine)
    : m_messageBytes(std::move(messageBytes)), m_separatorLine(std::move(separatorLine))
{
}

std::shared_ptr<MBOXEmailAsset> MBOXEmailAsset::fromMessage(std::vector<char> messageBytes)
{
    const MailHeaderSummary summary =
        summarizeMailHeader(std::string_view(messageBytes.data(), messageBytes.size()));
    auto asset = std::make_shared<MBOXEmailAsset>(std::move(messageBytes), mboxSeparatorLine(summary.unixTime));
    asset->setDescription(summary.description);
    asset->setName(summary.name);
    return asset;
}

bool MBOXEmailAsset::hasContent() const
{
    return !m_messageBytes.empty();
}

bool MBOXEmailAsset::writeMboxEntry(std::ostream& out)
{
    return writeMboxEntryRaw(out, m_separatorLine, std::string_view(m_messageBytes.data(), m_messageBytes.size()));
}

bool MBOXEmailAsset::writeMime(std::ostream& out)
{
    unquoteMboxFromLines(std::string_view(m_messageBytes.data(), m_messageBytes.size()), out);
    out.flush();
    return static_cast<bool>(out);
}

bool MBOXEmailAsset::convertToPstMessage(pst::pst_file*, std::shared_ptr<pst::message>)
{
    // The conversion of e-mail items into PST messages lives in its own
    // library, which the engine does not link; no operation calls this.
    return false;
}

} // namespace QuorvelMIMEEngineCommon
