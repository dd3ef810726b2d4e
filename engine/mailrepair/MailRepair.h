// Repairing a parsed MIME entity before an e-mail is built from it: the
// parts (dispositions inside multipart/related, attached messages), then the
// address fields and the Date field. The line reading, address repair and
// date repair it draws on have their own headers, included here for callers.
#pragma once

#include "engine/mailrepair/AddressRepair.h"
#include "engine/mailrepair/DateRepair.h"
#include "engine/mailrepair/LineReading.h"

#include <string_view>

class CkMime;

namespace QuorvelMIMEEngineCommon {

// repairMimeParts, then the address fields From, To, Cc, Bcc, Sender,
// Reply-To, then the Date field.
void repairMimeHeaders(CkMime& entity);

// Removes Content-Disposition from the direct sub-parts of a
// multipart/related entity, repairs attached messages (message/rfc822 parts)
// with repairMimeHeaders, and does both for every sub-part at any depth.
void repairMimeParts(CkMime& entity);

// True when the entity (a leaf, as an attached message), its body replaced by
// the given text, is written so that it reads back with that text as its
// body. A header block that ends without an empty line (a stray CR, a line of
// NUL bytes) is written as it was read, and a changed body after it can read
// as more header fields. Only a body that passes is set again.
bool readsBackWithBody(const CkMime& entity, std::string_view body);

}  // namespace QuorvelMIMEEngineCommon
