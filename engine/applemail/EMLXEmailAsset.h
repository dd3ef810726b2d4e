#pragma once
// One message of an Apple Mail library, read from its .emlx file: the parsed
// e-mail (after the repairs of raw mail and the completion of partial
// messages), its read flag, description and name. The file reading is in
// EmlxFile.h, the completion of partial messages in PartialMessage.h.

#include "engine/applemail/EmlxFile.h"
#include "engine/applemail/PartialMessage.h"
#include "engine/model/AssetBase.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class CkEmail;

namespace QuorvelMIMEEngineCommon {

class EMLXEmailAsset : public EmailAssetBase {
public:
    EMLXEmailAsset();
    ~EMLXEmailAsset() override;

    // True when the item carries a message. An item without one names its
    // file in its description, "Skipped : <why>: <path>" (no longer there,
    // empty, no byte count, a count of 0 or below, nothing after the count,
    // a count above kEmlxMaxMessageSize), except when the file exists but
    // could not be opened or read: unreadablePaths names that one, with the
    // system's reason, and the description stays empty.
    bool hasContent() const override;
    // The message as MIME bytes.
    bool writeMime(std::ostream& out) override;
    // The message as one mbox entry: "From - " and its date, the "From "-quoted
    // lines, the closing empty line.
    bool writeMboxEntry(std::ostream& out) override;
    // Fills the message through the installed PST conversion
    // (engine/model/PstMessageConversion.h), setting its read bit when the
    // item was read; false without a message, without a conversion installed
    // or when the conversion did not complete.
    bool convertToPstMessage(pst::pst_file* file, std::shared_ptr<pst::message> message) override;

    // The message file when it exists but could not be opened or read (the
    // item then carries no message), or when it ends before its message does
    // (fewer bytes after the count line than the count: the item carries
    // what the file holds, and the reason gives both sizes, "EMLX file holds
    // <n> bytes of its message, fewer than the <count> its byte count says");
    // the files and directories a part's body is looked for in that exist
    // but could not be read (the part keeps the body the message file gives
    // it, and the message is uncached).
    std::vector<UnreadableItemPath> unreadablePaths() const override { return m_unreadable; }

    bool attachmentsUncached() const { return m_attachmentsUncached; }
    // The parsed e-mail; empty when the item carries no message.
    const std::shared_ptr<CkEmail>& email() const { return m_email; }

    // Reads the .emlx file at path into a new item.
    static std::shared_ptr<EMLXEmailAsset> fromFile(const std::string& path);

private:
    bool m_attachmentsUncached = false;
    std::shared_ptr<CkEmail> m_email;
    std::vector<UnreadableItemPath> m_unreadable;
};

// Reads the .emlx file at path into a new item (EMLXEmailAsset::fromFile).
std::shared_ptr<EMLXEmailAsset> makeEmlxEmailAsset(const std::string& path);

}  // namespace QuorvelMIMEEngineCommon
