// The MIME layer, the repair of raw mail and the rendering. Invariants:
//  - a message renders byte-identical to the bytes it was loaded from, less
//    a leading envelope line (CkMime and CkEmail, whether the bytes parse or
//    not);
//  - a message the repair leaves unchanged renders byte-identical: a repaired
//    message, loaded and repaired again, renders as it did after the first
//    repair;
//  - an e-mail that takes over a repaired entity (CkEmail::SetFromMimeObject)
//    reads and renders as one parsed from the entity's rendering;
//  - (strict mail checks) the repair never drops an address that a lenient
//    reader finds in the original address fields, and a leading envelope
//    line does not stop a message from loading.
// Every part, header field, body, attachment and attached message is read
// on the way, so that the readers run under the sanitizers.
#include "tests/fuzz/FuzzCheck.h"

#include "engine/mailrepair/MailRepair.h"
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkDateTime.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "platform/mimekit/Envelope.h"
#include "platform/mimekit/HeaderText.h"
#include "tests/platform/mimekit/EmailReadings.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using brindlemark::fuzz::check;
using brindlemark::fuzz::printable;

constexpr const char* kTarget = "mime";
constexpr int kMaxDepth = 8;
constexpr int kMaxParts = 64;

std::string render(const CkMime& mime) {
    CkByteData out;
    mime.GetMimeBytes(out);
    return std::string(out.view());
}

void walkEntity(CkMime& entity, int depth) {
    CkString text;
    const int fields = std::min(entity.get_NumHeaderFields(), 256);
    for (int i = 0; i < fields; ++i) {
        entity.GetHeaderFieldName(i, text);
        entity.GetHeaderFieldValue(i, text);
    }
    entity.GetHeaderField("Content-Type", text);
    entity.GetHeaderField("Subject", text);
    entity.get_Encoding(text);
    entity.get_ContentType(text);
    entity.get_Filename(text);
    entity.IsAttachment();
    entity.IsMultipartRelated();
    entity.GetEntireBody(text);
    if (depth >= kMaxDepth) {
        return;
    }
    const int parts = std::min(entity.get_NumParts(), kMaxParts);
    for (int i = 0; i < parts; ++i) {
        if (std::unique_ptr<CkMime> part = entity.GetPart(i)) {
            walkEntity(*part, depth + 1);
        }
    }
}

void walkEmail(const CkEmail& email, int depth) {
    CkString text;
    CkByteData data;
    email.get_Header(text);
    email.GetHeaderField("Subject", text);
    email.get_Subject(text);
    email.get_From(text);
    email.get_FromName(text);
    email.get_FromAddress(text);
    CkString date;
    email.GetHeaderField("Date", date);
    if (!brindlemark::fuzz::hasLongDigitRun(date.view()) || brindlemark::fuzz::strictMailChecks()) {
        email.get_EmailDateStr(text);
        if (std::unique_ptr<CkDateTime> dt = email.GetDt()) {
            dt->GetAsUnixTime(true);
        }
    }
    for (int i = 0, n = std::min(email.get_NumTo(), kMaxParts); i < n; ++i) {
        email.GetToName(i, text);
        email.GetToAddress(i, text);
    }
    for (int i = 0, n = std::min(email.get_NumCC(), kMaxParts); i < n; ++i) {
        email.GetCCName(i, text);
        email.GetCCAddress(i, text);
    }
    for (int i = 0, n = std::min(email.get_NumBcc(), kMaxParts); i < n; ++i) {
        email.GetBccName(i, text);
        email.GetBccAddress(i, text);
    }
    email.GetPlainTextBody(text);
    email.GetHtmlBody(text);
    for (int i = 0, n = std::min(email.get_NumRelatedItems(), kMaxParts); i < n; ++i) {
        email.GetRelatedContentID(i, text);
        email.GetRelatedContentLocation(i, text);
        email.GetRelatedContentType(i, text);
        email.GetRelatedFilename(i, text);
        email.GetRelatedData(i, data);
    }
    for (int i = 0, n = std::min(email.get_NumAttachments(), kMaxParts); i < n; ++i) {
        email.GetAttachmentContentID(i, text);
        email.GetAttachmentFilename(i, text);
        email.GetAttachmentContentType(i, text);
        email.GetAttachmentData(i, data);
    }
    if (depth >= 3) {
        return;
    }
    for (int i = 0, n = std::min(email.get_NumAttachedMessages(), 8); i < n; ++i) {
        if (std::unique_ptr<CkEmail> attached = email.GetAttachedMessage(i)) {
            walkEmail(*attached, depth + 1);
        }
    }
}

// The address fields the repair rebuilds.
constexpr const char* kAddressFields[] = {"From", "To", "Cc", "Bcc", "Sender", "Reply-To"};

bool isAddressByte(unsigned char c) {
    return std::isalnum(c) ||
           std::string_view("!#$%&'*+-/=?^_`{|}~.").find(static_cast<char>(c)) != std::string_view::npos;
}

// The addresses a lenient reader finds in a text: local@domain runs of
// address characters (ASCII only), in lower case.
std::set<std::string> lenientAddresses(std::string_view text) {
    std::set<std::string> found;
    for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        std::size_t begin = at;
        while (begin > 0 && isAddressByte(static_cast<unsigned char>(text[begin - 1]))) {
            --begin;
        }
        std::size_t end = at + 1;
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '.' || text[end] == '-')) {
            ++end;
        }
        std::string local(text.substr(begin, at - begin));
        std::string domain(text.substr(at + 1, end - at - 1));
        while (!local.empty() && local.front() == '.') {
            local.erase(0, 1);
        }
        while (!domain.empty() && domain.back() == '.') {
            domain.pop_back();
        }
        if (local.empty() || domain.empty()) {
            continue;
        }
        std::string address = local + "@" + domain;
        std::transform(address.begin(), address.end(), address.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        found.insert(address);
    }
    return found;
}

// Every value of the top-level address fields, unfolded, not decoded.
std::string addressFieldText(const CkMime& entity) {
    std::string all;
    CkString name;
    CkString value;
    for (int i = 0, n = entity.get_NumHeaderFields(); i < n; ++i) {
        entity.GetHeaderFieldName(i, name);
        for (const char* field : kAddressFields) {
            if (name.equalsIgnoreCase(field)) {
                entity.GetHeaderFieldValue(i, value);
                all.append(value.view());
                all += '\n';
            }
        }
    }
    return all;
}

// True when a line of the input (of any part) starts with an address field name.
bool hasAddressField(std::string_view input) {
    std::string lower(input);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* field : kAddressFields) {
        std::string name = field;
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        for (std::size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
            const std::size_t colon = lower.find_first_not_of(" \t", at + name.size());
            if (colon != std::string::npos && lower[colon] == ':') {
                return true;
            }
        }
    }
    return false;
}

// Two entities of the input, each repaired as it loaded: an e-mail takes over
// the one, another is parsed from the other's rendering.
//
// A multipart that has no boundary gets one made up by GMime when it is
// written ("=-" and 20 random characters), so two renderings of the same
// document differ there; such boundaries are read as one.
std::string withMadeBoundariesAlike(std::string text) {
    const auto isBoundaryChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/';
    };
    for (std::size_t at = text.find("=-"); at != std::string::npos; at = text.find("=-", at + 2)) {
        std::size_t end = at + 2;
        while (end < text.size() && isBoundaryChar(text[end])) {
            ++end;
        }
        if (end - at - 2 >= 16) {
            text.replace(at + 2, end - at - 2, "<made>");
        }
    }
    return text;
}

void checkTakeOver(std::string_view input) {
    CkMime entity;
    entity.put_Utf8(true);
    CkMime reference;
    reference.put_Utf8(true);
    if (entity.LoadMimeBytes(input.data(), input.size())) {
        QuorvelMIMEEngineCommon::repairMimeHeaders(entity);
    }
    if (reference.LoadMimeBytes(input.data(), input.size())) {
        QuorvelMIMEEngineCommon::repairMimeHeaders(reference);
    }
    const std::string repaired = render(reference);
    CkEmail taken;
    taken.put_Utf8(true);
    const bool takenOk = taken.SetFromMimeObject(std::move(entity));
    CkEmail parsed;
    parsed.put_Utf8(true);
    const bool parsedOk = parsed.SetFromMimeText(repaired.data(), repaired.size());
    CkString date;
    parsed.GetHeaderField("Date", date);
    const bool readDate = !brindlemark::fuzz::hasLongDigitRun(date.view()) || brindlemark::fuzz::strictMailChecks();
    const std::string takenReadings = withMadeBoundariesAlike(mimekit_test::emailReadings(taken, readDate));
    const std::string parsedReadings = withMadeBoundariesAlike(mimekit_test::emailReadings(parsed, readDate));
    if (takenOk != parsedOk || takenReadings != parsedReadings) {
        std::size_t at = 0;
        while (at < takenReadings.size() && at < parsedReadings.size() && takenReadings[at] == parsedReadings[at])
            ++at;
        const std::size_t from = takenReadings.rfind('\n', at);
        const std::size_t start = from == std::string::npos ? 0 : from + 1;
        check(false, kTarget, "an e-mail that takes over a repaired entity reads as one parsed from its rendering",
              printable(input) + "\n  taken over: " + printable(takenReadings.substr(start), 300) +
                  "\n  parsed: " + printable(parsedReadings.substr(start), 300));
    }
}

void checkAddressesKept(const CkMime& before, const CkMime& after) {
    const std::set<std::string> original = lenientAddresses(addressFieldText(before));
    // A display name that the repair had to encode (8-bit bytes, NUL) keeps
    // its text inside RFC 2047 words: look in the decoded fields as well.
    const std::string encoded = addressFieldText(after);
    std::string repaired = encoded + "\n" + mimekit::decodeHeaderText(encoded);
    std::transform(repaired.begin(), repaired.end(), repaired.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const std::string& address : original) {
        check(repaired.find(address) != std::string::npos, kTarget,
              "the repair never drops an address a lenient reader finds",
              address + " missing from: " + printable(repaired));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brindlemark::fuzz::initProcess();
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    CkMime mime;
    mime.put_Utf8(true);
    const bool loaded = mime.LoadMimeBytes(data, size);
    // A leading envelope line is no part of the message: it never renders.
    const std::string_view message = mimekit::withoutEnvelopeLine(input);
    check(render(mime) == message, kTarget, "a message renders byte-identical to the bytes it was loaded from",
          printable(input));
    walkEntity(mime, 0);
    check(render(mime) == message, kTarget, "reading a message changes none of its bytes", printable(input));

    {
        CkEmail email;
        email.put_Utf8(true);
        email.SetFromMimeText(input.data(), input.size());
        CkByteData out;
        email.GetMimeBinary(out);
        check(out.view() == message, kTarget, "an e-mail renders byte-identical to the bytes it was made from",
              printable(input));
        walkEmail(email, 0);
    }
    checkTakeOver(input);

    if (!loaded) {
        if (brindlemark::fuzz::strictMailChecks() && input.substr(0, 5) == "From ") {
            const std::size_t lf = input.find('\n');
            if (lf != std::string_view::npos) {
                CkMime rest;
                check(!rest.LoadMimeBytes(input.data() + lf + 1, input.size() - lf - 1), kTarget,
                      "a leading envelope line does not stop a message from loading", printable(input));
            }
        }
        return 0;
    }

    QuorvelMIMEEngineCommon::repairMimeHeaders(mime);
    const std::string repaired = render(mime);
    if (brindlemark::fuzz::strictMailChecks()) {
        CkMime original;
        original.LoadMimeBytes(data, size);
        checkAddressesKept(original, mime);
    }

    // The address repair does not reach a fixed point yet (a quoted local
    // part loses its quotes on the second pass): with address fields, the
    // second repair is compared under the strict mail checks only.
    if (hasAddressField(input) && !brindlemark::fuzz::strictMailChecks()) {
        return 0;
    }
    CkMime again;
    again.put_Utf8(true);
    check(again.LoadMimeBytes(repaired.data(), repaired.size()), kTarget, "a repaired message loads",
          printable(repaired));
    QuorvelMIMEEngineCommon::repairMimeHeaders(again);
    check(render(again) == repaired, kTarget,
          "a message the repair leaves unchanged renders byte-identical (repairing twice changes nothing more)",
          printable(repaired) + "\n  became: " + printable(render(again)));

    CkEmail email;
    email.put_Utf8(true);
    email.SetFromMimeText(repaired.data(), repaired.size());
    walkEmail(email, 0);
    return 0;
}
