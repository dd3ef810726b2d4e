#pragma once
// An e-mail item rendered ahead for the target that will write it: the copy
// loop prepares items on worker threads (engine/model/ItemPipeline.h) and
// the target then writes the ready bytes in one piece. Once rendered, the
// item keeps only its texts, what of it could not be read, and the bytes:
// the parsed message is freed on the worker, not on the copy's thread. A
// target that prepares its items so makes no other call of the e-mail than
// its one write: the other write and the PST conversion of a rendered item
// return false.

#include "engine/model/IAsset.h"
#include "engine/model/ItemPipeline.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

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

    std::wstring description() const override { return m_description; }
    std::wstring name() const override { return m_name; }
    std::vector<UnreadableItemPath> unreadablePaths() const override { return m_unreadable; }
    bool isRead() const override { return m_isRead; }
    bool hasContent() const override { return m_hasContent; }
    // The prepared bytes, written at once; any other call goes to the item.
    bool writeMboxEntry(std::ostream& out) override;
    bool writeMime(std::ostream& out) override;
    bool convertToPstMessage(pst::pst_file* file, std::shared_ptr<pst::message> message) override;

    // Bytes held ready for the write.
    std::size_t preparedSize() const { return m_bytes.size(); }

private:
    explicit PreparedEmailAsset(std::shared_ptr<IEmailAsset> item, Rendering rendering);
    bool writePrepared(std::ostream& out);

    std::shared_ptr<IEmailAsset> m_item;  // empty once rendered
    std::wstring m_description;
    std::wstring m_name;
    std::vector<UnreadableItemPath> m_unreadable;
    bool m_isRead;
    bool m_hasContent;
    Rendering m_rendering;
    bool m_prepared = false;  // the rendering ran (m_written and m_bytes or m_error tell how)
    bool m_written = false;   // what the item's write call returned
    std::string m_bytes;
    std::exception_ptr m_error;
};

}  // namespace QuorvelMIMEEngineCommon
