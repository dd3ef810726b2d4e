#pragma once
// The summary of a raw message that the .eml and mbox items show: the
// description ("From : ", "Date : ", "Subject : "), the item name and the
// date, read from the message's header block with the MIME layer.

#include <cstdint>
#include <string>
#include <string_view>

namespace QuorvelMIMEEngineCommon {

// What the engine shows and needs of a raw message read from a file.
struct MailHeaderSummary {
    // "From : " + sender + "\r\nDate : " + date text + "\r\nSubject : " + subject
    std::wstring description;
    // The subject made safe for a file name.
    std::wstring name;
    // The message's date in seconds since 1970; the current time when the
    // message carries no usable date.
    int64_t unixTime = 0;
};

// Parses the header of a message (any line ends) with the MIME kit.
MailHeaderSummary summarizeMailHeader(std::string_view messageBytes);

}  // namespace QuorvelMIMEEngineCommon
