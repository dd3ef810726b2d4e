#pragma once
// An e-mail item rendered ahead for the target that will write it: the copy
// loop prepares items on worker threads (engine/model/ItemPipeline.h) and
// the target then writes the ready bytes in one piece. Everything else is
// the wrapped item's.

#include "engine/model/IAsset.h"
#include "engine/model/ItemPipeline.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

class PreparedEmailAsset : public IEmailAsset {
public:
    enum class Rendering { Mime, MboxEntry };

    // Renders item now, on the calling thread, as the target will ask for
    // it (writeMime or writeMboxEntry). An item without content is not
    // rendered; an exception of the rendering is kept and thrown again by
    // the write, where it would have come out without preparation.
    static std::shared_ptr<PreparedEmailAsset> prepare(std::shared_ptr<IEmailAsset> item, Rendering rendering);
    // The preparation of a mail target (AssetFolderBase::prepareForWriting):
    // an e-mail item rendered, any other item handed on as it is.
    static ItemPipeline::Prepared prepareForTarget(const std::shared_ptr<IAsset>& item, Rendering rendering);

    std::wstring description() const override { return m_item->description(); }
    std::wstring name() const override { return m_item->name(); }
    bool isRead() const override { return m_item->isRead(); }
    bool hasContent() const override { return m_item->hasContent(); }
    // The prepared bytes, written at once; any other call goes to the item.
    bool writeMboxEntry(std::ostream& out) override;
    bool writeMime(std::ostream& out) override;
    bool convertToPstMessage(pst::pst_file* file, std::shared_ptr<pst::message> message) override;

    // Bytes held ready for the write.
    std::size_t preparedSize() const { return m_bytes.size(); }

private:
    explicit PreparedEmailAsset(std::shared_ptr<IEmailAsset> item, Rendering rendering)
        : m_item(std::move(item)), m_rendering(rendering) {}
    bool writePrepared(std::ostream& out);

    std::shared_ptr<IEmailAsset> m_item;
    Rendering m_rendering;
    bool m_prepared = false;  // the rendering ran (m_written and m_bytes or m_error tell how)
    bool m_written = false;   // what the item's write call returned
    std::string m_bytes;
    std::exception_ptr m_error;
};

}  // namespace QuorvelMIMEEngineCommon
