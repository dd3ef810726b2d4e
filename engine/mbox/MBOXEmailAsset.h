#pragma once

#include "engine/model/AssetBase.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// One message read from an mbox file: its lines as found in the file, each
// followed by LF, with their "From " quoting, and the separator line made
// from the message's date.
class MBOXEmailAsset : public EmailAssetBase {
public:
    MBOXEmailAsset(std::vector<char> messageBytes, std::string separatorLine);

    // Makes the item for a message read from an mbox file: description
    // ("From : ", sender, "\r\nDate : ", date, "\r\nSubject : ", subject),
    // name (the subject made safe for a file name) and the separator line
    // from the parsed header; a message without a usable date gets the
    // current time.
    static std::shared_ptr<MBOXEmailAsset> fromMessage(std::vector<char> messageBytes);

    bool hasContent() const override;
    // The separator line, the message bytes unchanged and the closing empty
    // line; false when the stream reports a failure.
    bool writeMboxEntry(std::ostream& out) override;
    // The message with one '>' taken off quoted "From " lines, CR LF line ends.
    bool writeMime(std::ostream& out) override;
    bool convertToPstMessage(pst::pst_file* file, std::shared_ptr<pst::message> message) override;

    const std::vector<char>& messageBytes() const { return m_messageBytes; }
    const std::string& separatorLine() const { return m_separatorLine; }

private:
    std::vector<char> m_messageBytes;
    std::string m_separatorLine;
};

}  // namespace QuorvelMIMEEngineCommon
