#include "engine/applemail/PartialMessage.h"

#include "engine/applemail/AppleMailLayout.h"
#include "engine/mailrepair/MailRepair.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "util/TextCompare.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;

namespace {

// "2.1" for the 0-based positions {1, 0}; empty for the top entity.
std::string dottedPartNumber(const std::vector<int32_t>& partPath) {
    std::string number;
    for (std::size_t k = 0; k < partPath.size(); ++k) {
        if (k) number += '.';
        number += std::to_string(partPath[k] + 1);
    }
    return number;
}

struct Places {
    const std::string& base;
    const fs::path& directory;
    std::vector<UnreadableItemPath>* unreadable;  // may be null

    // Notes what exists but could not be read, once.
    void note(const fs::path& path, const boost::system::error_code& ec, bool isDirectory) const {
        note(UnreadableItemPath{applemail::unreadablePath(path, ec), isDirectory});
    }
    void note(UnreadableItemPath what) const {
        if (!unreadable || std::find(unreadable->begin(), unreadable->end(), what) != unreadable->end()) return;
        unreadable->push_back(std::move(what));
    }
};

// Reads the whole regular file at path into bytes. False when there is none
// (nothing at the path, a link to nowhere, something else than a file) and
// when it cannot be opened or read, which is noted.
bool readWholeFile(const fs::path& path, std::string& bytes, const Places& places) {
    boost::system::error_code ec;
    const fs::file_status kind = fs::status(path, ec);
    if (ec) {
        if (!applemail::isNothingThere(ec)) places.note(path, ec, false);
        return false;
    }
    if (!fs::is_regular_file(kind)) return false;
    errno = 0;
    fs::ifstream in(path, std::ios::binary);
    if (!in) {
        const int error = errno;
        const boost::system::error_code openError(error != 0 ? error : EIO, boost::system::system_category());
        if (!applemail::isNothingThere(openError)) places.note(path, openError, false);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        const int error = errno;
        places.note(path, boost::system::error_code(error != 0 ? error : EIO, boost::system::system_category()), false);
        bytes.clear();
        return false;
    }
    return true;
}

// ---- the file name a MIME part gives its content -------------------------------

// A name in Unicode normalization form C, so that a name the file system
// keeps decomposed (as macOS does) matches the same name written composed in
// a header. Nothing when the bytes are no valid UTF-8: such a name is only
// ever matched byte for byte.
std::optional<std::string> nfcName(const std::string& utf8) {
    if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t units = 0;
    // Preflight: reports ill-formed input as U_INVALID_CHAR_FOUND.
    u_strFromUTF8(nullptr, 0, &units, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return std::nullopt;
    status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::nullopt;
    const icu::UnicodeString normalized = nfc->normalize(icu::UnicodeString::fromUTF8(utf8), status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

// The directory <Messages>/../Attachments/<base>/<part path>, or nothing when
// it is not there. A directory on the way whose entries cannot be reached
// (the kind of the next one cannot be read) is noted.
std::optional<fs::path> attachmentDirectory(const std::string& partName, const Places& places) {
    fs::path reached = places.directory.parent_path() / "Attachments";
    boost::system::error_code ec;
    const fs::file_status kind = fs::status(reached, ec);
    if (ec) {
        if (!applemail::isNothingThere(ec)) places.note(reached, ec, true);
        return std::nullopt;
    }
    if (!fs::is_directory(kind)) return std::nullopt;
    for (const std::string& name : {places.base, partName}) {
        const fs::path next = reached / name;
        const fs::file_status nextKind = fs::status(next, ec);
        if (ec) {
            if (!applemail::isNothingThere(ec)) places.note(reached, ec, true);
            return std::nullopt;
        }
        if (!fs::is_directory(nextKind)) return std::nullopt;
        reached = next;
    }
    return reached;
}

// The decoded file that current Apple Mail keeps for a part of a partial
// message: <Messages>/../Attachments/<base>/<part path>/<file name>. Only a
// file that lies in that directory is taken (the name from the message is
// compared with the directory's entries, never used as a path). A directory
// that cannot be listed, or whose entries' kinds cannot be read, is noted.
std::optional<fs::path> findAttachmentFile(const CkMime& part, const std::vector<int32_t>& partPath,
                                           const Places& places) {
    std::string partName = dottedPartNumber(partPath);
    if (partName.empty()) partName = "1";  // the body of a single-part message is part 1
    const std::optional<fs::path> found = attachmentDirectory(partName, places);
    if (!found) return std::nullopt;
    const fs::path& dir = *found;

    // The name as the part gives it (Content-Disposition "filename", else
    // Content-Type "name"), decoded by the MIME layer.
    CkString fileName;
    part.get_Filename(fileName);
    const std::string wanted(fileName.view());
    const std::optional<std::string> wantedNfc = wanted.empty() ? std::nullopt : nfcName(wanted);
    std::optional<fs::path> named;       // the same bytes
    std::optional<fs::path> normalized;  // the same name once both are in form C
    std::optional<fs::path> only;
    int files = 0;
    boost::system::error_code listing;
    applemail::forEachEntry(
        dir,
        [&](const fs::directory_entry& entry) {
            const std::string name = applemail::entryName(entry);
            if (name.empty() || name[0] == '.') return true;  // "._" companions, ".DS_Store"
            boost::system::error_code kindError;
            const fs::file_status kind = applemail::entryKind(entry, kindError);
            if (kindError && !applemail::isNothingThere(kindError)) places.note(dir, kindError, true);
            if (!fs::is_regular_file(kind)) return true;
            ++files;
            only = entry.path();
            if (!wanted.empty() && name == wanted) {
                named = entry.path();
            } else if (wantedNfc && !normalized && nfcName(name) == wantedNfc) {
                normalized = entry.path();
            }
            return true;
        },
        listing);
    if (listing) places.note(dir, listing, true);
    if (named) return named;
    if (normalized) return normalized;
    if (files == 1) return only;
    return std::nullopt;
}

// Where a part's file is looked for: the 0-based positions from the top
// entity down, as IMAP numbers the part (RFC 3501 section 6.4.5: the parts of
// an attached message P are P.1, P.2, ..., and a non-multipart body of it is
// P.1) and as the completion has always numbered it (an attached message's
// body is numbered as a message's body is: its parts are P.1, P.2, ..., a
// non-multipart body is P itself). The two differ only inside attached
// messages; the top entity's own parts are numbered alike.
struct PartNumbers {
    std::vector<int32_t> imap;
    std::vector<int32_t> code;

    PartNumbers child(int32_t index) const {
        PartNumbers c = *this;
        c.imap.push_back(index);
        c.code.push_back(index);
        return c;
    }
};

struct Completion {
    bool uncached = false;   // a part that lacks its body found none
    bool completed = false;  // a part got its body from a file
    void add(const Completion& other) {
        uncached = uncached || other.uncached;
        completed = completed || other.completed;
    }
};

// The part's body from <base>.<number>.emlxpart (in the part's transfer
// encoding), else from its decoded file under Attachments/. Nothing when
// neither is there; else whether the body could be set.
std::optional<bool> completeFromFiles(CkMime& part, const std::vector<int32_t>& partPath, const Places& places) {
    std::string name = places.base;
    const std::string number = dottedPartNumber(partPath);
    if (!number.empty()) name += "." + number;
    name += ".emlxpart";
    std::string data;
    if (readWholeFile(places.directory / name, data, places)) {
        CkString encoding;
        part.get_Encoding(encoding);
        CkString body;
        body.appendN(data.data(), data.size());
        return part.SetBodyFromEncoded(encoding.getUtf8(), body);
    }
    // Current libraries keep the part decoded in Attachments/.
    if (const auto file = findAttachmentFile(part, partPath, places)) {
        std::string bytes;
        if (readWholeFile(*file, bytes, places)) {
            CkString body;
            body.appendN(bytes.data(), bytes.size());
            return part.SetBody(body);  // encoded in the part's own transfer encoding
        }
    }
    return std::nullopt;
}

bool isAttachedMessage(const CkMime& part) {
    CkString type;
    part.get_ContentType(type);
    return type.equalsIgnoreCase("message/rfc822") || type.equalsIgnoreCase("message/global") ||
           type.equalsIgnoreCase("message/news");
}

Completion completeEntity(CkMime& entity, const PartNumbers& numbers, const Places& places);

// A leaf: one that carries "X-Apple-Content-Length" gets its body from the
// file of its IMAP number, else of the completion's own number; an attached
// message has its own parts completed.
Completion completeLeaf(CkMime& leaf, const PartNumbers& numbers, const Places& places);

// The parts of the message an attached-message part carries. The message is
// read from the part's body; where one of its parts was completed, the part's
// body becomes the completed message, provided the part, written with it,
// reads back with it (else the message keeps its body and counts as
// uncached). A message the MIME layer cannot read counts as uncached when a
// line of it starts the field "X-Apple-Content-Length".
Completion completeAttachedMessage(CkMime& part, const PartNumbers& numbers, const Places& places) {
    CkString body;
    if (!part.GetEntireBody(body)) return {};
    CkMime inner;
    inner.put_Utf8(part.get_Utf8());
    if (!inner.LoadMime(body)) return {marksUncompletedParts(body.view()), false};

    // The attached message's own IMAP number: the body of a single-part
    // message is part 1.
    PartNumbers message = numbers;
    if (message.imap.empty()) message.imap.push_back(0);
    Completion result;
    if (inner.get_NumParts() > 0) {
        result = completeEntity(inner, message, places);
    } else {
        PartNumbers single = message;
        single.imap.push_back(0);
        result = completeLeaf(inner, single, places);
    }
    if (!result.completed) return result;  // the part keeps its bytes exactly
    CkString text;
    if (inner.GetMime(text) && readsBackWithBody(part, text.view()) && part.SetBody(text)) return result;
    return {true, false};
}

Completion completeLeaf(CkMime& leaf, const PartNumbers& numbers, const Places& places) {
    CkString length;
    if (!leaf.GetHeaderField("X-Apple-Content-Length", length)) {
        return isAttachedMessage(leaf) ? completeAttachedMessage(leaf, numbers, places) : Completion{};
    }
    std::optional<bool> set = completeFromFiles(leaf, numbers.imap, places);
    if (!set && numbers.code != numbers.imap) set = completeFromFiles(leaf, numbers.code, places);
    if (!set) return {true, false};
    return {!*set, *set};
}

Completion completeEntity(CkMime& entity, const PartNumbers& numbers, const Places& places) {
    const int n = entity.get_NumParts();
    if (n == 0) return completeLeaf(entity, numbers, places);
    Completion result;
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<CkMime> part = entity.GetPart(i);
        if (!part) continue;
        result.add(completeEntity(*part, numbers.child(i), places));
    }
    return result;
}

}  // namespace

bool loadEmlxParts(CkMime& entity, std::vector<int32_t>& partPath, const std::string& base, const fs::path& directory,
                   std::vector<UnreadableItemPath>* unreadable) {
    const Places places{base, directory, unreadable};
    return completeEntity(entity, PartNumbers{partPath, partPath}, places).uncached;
}

bool marksUncompletedParts(std::string_view text) {
    static constexpr std::string_view kField = "x-apple-content-length";
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::string_view line = text.substr(lineStart);
        if (line.size() > kField.size() && equalsIgnoreCaseAscii(line.substr(0, kField.size()), kField)) {
            std::size_t i = kField.size();
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            if (i < line.size() && line[i] == ':') return true;
        }
        const std::size_t end = text.find_first_of("\r\n", lineStart);
        if (end == std::string_view::npos) break;
        lineStart = end + 1;
    }
    return false;
}

}  // namespace QuorvelMIMEEngineCommon
