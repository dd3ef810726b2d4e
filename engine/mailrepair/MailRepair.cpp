#include "engine/mailrepair/MailRepair.h"

#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"

namespace QuorvelMIMEEngineCommon {

void repairMimeHeaders(CkMime& entity)
{
    repairMimeParts(entity);
    for (const char* name : {"From", "To", "Cc", "Bcc", "Sender", "Reply-To"}) {
        repairAddressHeader(name, entity);
    }
    repairDate(entity);
}

void repairMimeParts(CkMime& entity)
{
    if (entity.IsMultipartRelated()) {
        for (int i = 0; i < entity.get_NumParts(); ++i) {
            if (auto part = entity.GetPart(i)) {
                part->RemoveHeaderField("Content-Disposition", true);
            }
        }
    }
    CkString contentType;
    entity.get_ContentType(contentType);
    if (entity.IsAttachment() && contentType.equalsIgnoreCase("message/rfc822")) {
        CkString body;
        if (entity.GetEntireBody(body)) {
            CkMime inner;
            inner.put_Utf8(entity.get_Utf8());
            if (inner.LoadMime(body)) {
                repairMimeHeaders(inner);
                CkString text;
                inner.GetMime(text);
                // A message the repair did not change is not set again, so it
                // keeps its encoding and bytes exactly.
                if (text.view() != body.view()) {
                    entity.SetBody(text);
                }
            }
        }
    }
    for (int i = 0; i < entity.get_NumParts(); ++i) {
        if (auto part = entity.GetPart(i)) {
            repairMimeParts(*part);
        }
    }
}

}  // namespace QuorvelMIMEEngineCommon
