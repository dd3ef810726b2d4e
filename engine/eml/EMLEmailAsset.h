#pragma once

#include "engine/model/AssetBase.h"

#include <memory>
#include <ostream>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// One .eml file: its bytes exactly as read.
class EMLEmailAsset : public EmailAssetBase {
public:
    EMLEmailAsset() = default;
    explicit EMLEmailAsset(std::vector<char> content);

    // True when the file gave any bytes (an unreadable or empty file has no message).
    bool hasContent() const override;
    // One mbox entry: separator line with the message's date (the current
    // time when it has none), the bytes "From "-quoted, the closing empty line.
    bool writeMboxEntry(std::ostream& out) override;
    // The bytes unchanged.
    bool writeMime(std::ostream& out) override;
    bool convertToPstMessage(pst::pst_file* file, std::shared_ptr<pst::message> message) override;

    const std::vector<char>& content() const { return m_content; }

private:
    std::vector<char> m_content;
};

}  // namespace QuorvelMIMEEngineCommon
