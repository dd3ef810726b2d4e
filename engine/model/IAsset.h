#pragma once

#include "engine/model/UnreadablePath.h"

#include <climits>
#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Wide strings carry one UTF-32 code point per character.
static_assert(sizeof(wchar_t) * CHAR_BIT == 32, "wchar_t must hold a UTF-32 code point");

// The PST message types live in the PST library, which the engine does not
// link; the e-mail items only hand them on to the PST converter.
namespace pst {
class pst_file;
class message;
}  // namespace pst

namespace QuorvelMIMEEngineCommon {

// One item of a folder: an e-mail, a contact or a calendar event.
class IAsset {
public:
    virtual ~IAsset() = default;

    // Text shown as progress message and written to the detailed log for this
    // item; for a parsed e-mail "From : <sender>\r\nDate : <date>\r\nSubject : <subject>".
    virtual std::wstring description() const = 0;
    // The item's name, used to build item file names; may be empty.
    virtual std::wstring name() const = 0;
    // What the item is read from that exists but could not be read when it
    // was made (its message file, a file or directory its message is
    // completed from), or not read whole (a message file cut short), each
    // path once, in the order met. The copy names each
    // in both logs after the item's description and ends the folder's copy
    // completed with errors; the item itself is written with what could be
    // read, or skipped when it carries nothing. Empty unless an item says
    // otherwise.
    virtual std::vector<UnreadableItemPath> unreadablePaths() const { return {}; }
};

class IEmailAsset : public IAsset {
public:
    // The message was marked read in its source.
    virtual bool isRead() const = 0;
    // The item carries a message that can be written.
    virtual bool hasContent() const = 0;
    // Writes the message as one mbox entry; true when written.
    virtual bool writeMboxEntry(std::ostream& out) = 0;
    // Writes the message as RFC 822 / MIME bytes; true when written.
    virtual bool writeMime(std::ostream& out) = 0;
    // Fills an in-memory PST message from this e-mail.
    virtual bool convertToPstMessage(pst::pst_file* file, std::shared_ptr<pst::message> message) = 0;
};

class IContactAsset : public IAsset {
public:
    virtual bool hasContent() const = 0;
    // Writes the contact as a vCard; option is the vCard folder's contact option.
    virtual bool writeVCard(std::ostream& out, int option) = 0;
    // Reached by nothing; every implementation throws std::runtime_error("Not implemented.").
    virtual void reservedOperation() = 0;
};

class ICalendarEventAsset : public IAsset {
public:
    virtual bool hasContent() const = 0;
    // Appends one stream per event, in order; true when written.
    virtual bool writeEvents(std::vector<std::shared_ptr<std::stringstream>>& events, bool singleFile) = 0;
    // Reached by nothing; every implementation throws std::runtime_error("Not implemented.").
    virtual void reservedOperation() = 0;
};

}  // namespace QuorvelMIMEEngineCommon
