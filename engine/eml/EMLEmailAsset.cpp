#include "engine/eml/EMLEmailAsset.h"

#include "engine/mailrepair/MailHeaderSummary.h"
#include "engine/mbox/MboxFormat.h"
#include "platform/mimekit/Envelope.h"

#include <string_view>
#include <utility>

namespace QuorvelMIMEEngineCommon {

EMLEmailAsset::EMLEmailAsset(std::vector<char> content) : m_content(std::move(content)) {}

bool EMLEmailAsset::hasContent() const
{
    return !m_content.empty();
}

// A file that starts with an envelope line is written without it: the mbox
// entry has its separator line, and a .eml file holds the message alone.
bool EMLEmailAsset::writeMboxEntry(std::ostream& out)
{
    const std::string_view bytes = mimekit::withoutEnvelopeLine(std::string_view(m_content.data(), m_content.size()));
    return writeMboxEntryForMime(out, summarizeMailHeader(bytes).unixTime, bytes);
}

bool EMLEmailAsset::writeMime(std::ostream& out)
{
    const std::string_view bytes = mimekit::withoutEnvelopeLine(std::string_view(m_content.data(), m_content.size()));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
