// What a MIME entity means to a mail reader: its disposition, file name,
// identifiers, decoded text, and the sorting of a message's leaves into
// bodies, related items, attachments and attached messages.
#pragma once

#include "platform/mimekit/detail/Document.h"

#include <string>
#include <vector>

namespace mimekit::detail {

// "attachment", "inline" or empty, in lower case.
std::string dispositionType(const Document& doc, GMimeObject* node);
// Content-Disposition "filename", else Content-Type "name" (RFC 2231 and
// RFC 2047 decoded); empty when neither is there.
std::string fileName(const Document& doc, GMimeObject* node);
std::string headerText(const Document& doc, GMimeObject* node, std::string_view name);
bool isAttachedMessageType(const std::string& mimeType);
bool isAttachmentEntity(const Document& doc, GMimeObject* node);

// A text leaf's content as UTF-8: transfer-decoded, then converted from its
// declared charset (UTF-8 when valid, else windows-1252, when the charset is
// missing or unknown).
std::string decodedText(const Document& doc, GMimeObject* node);

// The leaves of a message sorted for a mail reader. Every leaf lands in
// exactly one list; an attached message is a leaf.
struct PartsIndex {
    GMimeObject* plainBody = nullptr;
    GMimeObject* htmlBody = nullptr;
    std::vector<GMimeObject*> related;
    std::vector<GMimeObject*> attachments;
    std::vector<GMimeObject*> attachedMessages;
};
PartsIndex classifyParts(const Document& doc);

}  // namespace mimekit::detail
