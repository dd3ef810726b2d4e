#include "engine/eml/EMLEmailAsset.h"

#include "engine/mailrepair/MailHeaderSummary.h"
#include "engine/mbox/MboxFormat.h"

#include <string_view>
#include <utility>

namespace QuorvelMIMEEngineCommon {

EMLEmailAsset::EMLEmailAsset(std::vector<char> content) : m_content(std::move(content)) {}

bool EMLEmailAsset::hasContent() const
{
    return !m_content.empty();
}

bool EMLEmailAsset::writeMboxEntry(std::ostream& out)
{
    const std::string_view bytes(m_content.data(), m_content.size());
    return writeMboxEntryForMime(out, summarizeMailHeader(bytes).unixTime, bytes);
}

bool EMLEmailAsset::writeMime(std::ostream& out)
{
    out.write(m_content.data(), static_cast<std::streamsize>(m_content.size()));
    out.flush();
    return static_cast<bool>(out);
}

bool EMLEmailAsset::convertToPstMessage(pst::pst_file*, std::shared_ptr<pst::message>)
{
    // The conversion of e-mail items into PST messages lives in its own
    // library, which the engine does not link; no operation calls this.
    return false;
}

} // namespace QuorvelMIMEEngineCommon
