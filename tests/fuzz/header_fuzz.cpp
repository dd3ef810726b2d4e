// The header helpers. The input is one header text, used three ways:
//  - date reading and writing: a date that reads, written in RFC 822 form at
//    its own zone and read again, is the same instant in the same zone;
//  - the Date repair never moves a message in time: when the original Date
//    reads, the repaired one reads as the same instant;
//  - splitOnComma loses nothing: the items, in order, are the text without
//    the commas that cut it, and no item is empty.
// Header text decoding and encoding run on the way.
#include "tests/fuzz/FuzzCheck.h"

#include "engine/mailrepair/MailRepair.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "platform/mimekit/HeaderText.h"
#include "platform/mimekit/MailDate.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace {

using brindlemark::fuzz::check;
using brindlemark::fuzz::printable;

constexpr const char* kTarget = "header";

void checkDateRoundTrip(std::string_view text) {
    const auto parsed = mimekit::parseRfc5322Date(text);
    if (!parsed) {
        return;
    }
    const std::string written =
        mimekit::formatRfc822(parsed->unixTime, parsed->zoneMinutes, mimekit::numericZone(parsed->zoneMinutes));
    const auto again = mimekit::parseRfc5322Date(written);
    check(again.has_value(), kTarget, "a date written in RFC 822 form reads again", printable(written));
    check(again->unixTime == parsed->unixTime && again->zoneMinutes == parsed->zoneMinutes, kTarget,
          "a date read, written and read again is the same instant in the same zone",
          printable(text) + " -> " + printable(written));
}

void checkDateRepair(std::string_view text) {
    if (text.find_first_of("\r\n", 0) != std::string_view::npos || text.find('\0') != std::string_view::npos) {
        return;
    }
    const auto before = mimekit::parseRfc5322Date(text);
    if (!before) {
        return;
    }
    const std::string message = "Date: " + std::string(text) + "\r\nSubject: x\r\n\r\nbody\r\n";
    CkMime mime;
    mime.put_Utf8(true);
    if (!mime.LoadMimeBytes(message.data(), message.size())) {
        return;
    }
    CkString original;
    if (!mime.GetHeaderField("Date", original)) {
        return;
    }
    const auto loaded = mimekit::parseRfc5322Date(original.view());
    if (!loaded || loaded->unixTime != before->unixTime) {
        return;  // the field as the MIME layer reads it is another text
    }
    QuorvelMIMEEngineCommon::repairMimeHeaders(mime);
    CkString repaired;
    check(mime.GetHeaderField("Date", repaired), kTarget, "the Date repair keeps a Date field that reads",
          printable(text));
    const auto after = mimekit::parseRfc5322Date(repaired.view());
    check(after.has_value() && after->unixTime == before->unixTime, kTarget,
          "the Date repair never moves a message in time", printable(text) + " -> " + printable(repaired.view()));
}

void checkSplitOnComma(std::string_view text) {
    std::wstring wide;
    for (const char c : text) {
        if (c == '\0') {
            break;
        }
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    std::vector<std::wstring> items;
    QuorvelMIMEEngineCommon::splitOnComma(wide.c_str(), items);
    std::wstring joined;
    for (const std::wstring& item : items) {
        check(!item.empty(), kTarget, "splitOnComma gives no empty item", printable(text));
        joined += item;
    }
    // The items are the text in order, only cutting commas left out.
    std::size_t at = 0;
    for (const wchar_t c : wide) {
        if (at < joined.size() && joined[at] == c) {
            ++at;
        } else {
            check(c == L',', kTarget, "splitOnComma loses nothing but the commas that cut", printable(text));
        }
    }
    check(at == joined.size(), kTarget, "splitOnComma adds nothing", printable(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brindlemark::fuzz::initProcess();
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    checkSplitOnComma(text);
    if (!brindlemark::fuzz::hasLongDigitRun(text) || brindlemark::fuzz::strictMailChecks()) {
        checkDateRoundTrip(text);
        checkDateRepair(text);
    }
    const std::string decoded = mimekit::decodeHeaderText(text);
    mimekit::encodeHeaderWords(decoded);
    std::wstring name;
    std::wstring address;
    QuorvelMIMEEngineCommon::parseAddress(QuorvelMIMEEngineCommon::detail::repairTextToWide(text), name, address);
    return 0;
}
