#include "engine/model/PreparedEmailAsset.h"

#include <ostream>
#include <sstream>
#include <utility>

namespace QuorvelMIMEEngineCommon {

PreparedEmailAsset::PreparedEmailAsset(std::shared_ptr<IEmailAsset> item, Rendering rendering)
    : m_item(std::move(item)),
      m_description(m_item->description()),
      m_name(m_item->name()),
      m_unreadable(m_item->unreadablePaths()),
      m_isRead(m_item->isRead()),
      m_hasContent(m_item->hasContent()),
      m_rendering(rendering) {}

std::shared_ptr<PreparedEmailAsset> PreparedEmailAsset::prepare(std::shared_ptr<IEmailAsset> item,
                                                                Rendering rendering) {
    std::shared_ptr<PreparedEmailAsset> prepared(new PreparedEmailAsset(std::move(item), rendering));
    if (!prepared->m_hasContent) {
        return prepared;  // the target writes nothing for it
    }
    try {
        std::ostringstream out(std::ios::out | std::ios::binary);
        prepared->m_written = rendering == Rendering::Mime ? prepared->m_item->writeMime(out)
                                                            : prepared->m_item->writeMboxEntry(out);
        if (prepared->m_written) {
            prepared->m_bytes = std::move(out).str();
        }
    } catch (...) {
        prepared->m_error = std::current_exception();
    }
    prepared->m_prepared = true;
    prepared->m_item.reset();
    return prepared;
}

ItemPipeline::Prepared PreparedEmailAsset::prepareForTarget(const std::shared_ptr<IAsset>& item,
                                                           Rendering rendering) {
    std::shared_ptr<IEmailAsset> email = std::dynamic_pointer_cast<IEmailAsset>(item);
    if (!email) {
        return {item, 0};
    }
    std::shared_ptr<PreparedEmailAsset> prepared = prepare(std::move(email), rendering);
    const std::size_t bytes = prepared->preparedSize();
    return {std::move(prepared), bytes};
}

bool PreparedEmailAsset::writePrepared(std::ostream& out) {
    if (m_error) {
        std::rethrow_exception(m_error);
    }
    if (!m_written) {
        return false;
    }
    out.write(m_bytes.data(), static_cast<std::streamsize>(m_bytes.size()));
    return !out.fail();
}

bool PreparedEmailAsset::writeMboxEntry(std::ostream& out) {
    if (m_prepared) {
        return m_rendering == Rendering::MboxEntry && writePrepared(out);
    }
    return m_item->writeMboxEntry(out);
}

bool PreparedEmailAsset::writeMime(std::ostream& out) {
    if (m_prepared) {
        return m_rendering == Rendering::Mime && writePrepared(out);
    }
    return m_item->writeMime(out);
}

bool PreparedEmailAsset::convertToPstMessage(pst::pst_file* file, std::shared_ptr<pst::message> message) {
    return m_item && m_item->convertToPstMessage(file, std::move(message));
}

}  // namespace QuorvelMIMEEngineCommon
