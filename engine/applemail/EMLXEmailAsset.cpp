#include "engine/applemail/EMLXEmailAsset.h"

#include "engine/applemail/AppleMailLayout.h"
#include "engine/mailrepair/MailRepair.h"
#include "engine/mbox/MboxFormat.h"
#include "util/NameUtils.h"
#include "util/Utf8.h"
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkDateTime.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;

namespace {

const wchar_t kSkippedTooLarge[] = L"Skipped : EMLX file size is exceptionally large: ";
const wchar_t kUncachedWarning[] = L"\r\n(Warning: This email has one or more Attachments uncached)";

std::wstring kitText(const CkString& text) { return utf8ToWide(text.view()); }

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

// The decoded file that current Apple Mail keeps for a part of a partial
// message: <Messages>/../Attachments/<base>/<part path>/<file name>. Only a
// file that lies in that directory is taken (the name from the message is
// compared with the directory's entries, never used as a path).
std::optional<fs::path> findAttachmentFile(const CkMime& part, const std::vector<int32_t>& partPath,
                                           const std::string& base, const fs::path& directory) {
    std::string partName;
    for (std::size_t k = 0; k < partPath.size(); ++k) {
        if (k) partName += '.';
        partName += std::to_string(partPath[k] + 1);
    }
    if (partName.empty()) partName = "1";  // the body of a single-part message is part 1
    const fs::path dir = directory.parent_path() / "Attachments" / base / partName;
    if (!walk::isDirectory(dir)) return std::nullopt;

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
    applemail::forEachEntry(dir, [&](const fs::directory_entry& entry) {
        const std::string name = applemail::entryName(entry);
        if (name.empty() || name[0] == '.') return true;  // "._" companions, ".DS_Store"
        if (!fs::is_regular_file(applemail::entryStatus(entry))) return true;
        ++files;
        only = entry.path();
        if (!wanted.empty() && name == wanted) {
            named = entry.path();
        } else if (wantedNfc && !normalized && nfcName(name) == wantedNfc) {
            normalized = entry.path();
        }
        return true;
    });
    if (named) return named;
    if (normalized) return normalized;
    if (files == 1) return only;
    return std::nullopt;
}

bool readWholeFile(const fs::path& path, std::string& bytes) {
    fs::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

// ---- reading the file ---------------------------------------------------------------

EmlxFileContents readEmlxFile(const std::string& path) {
    EmlxFileContents contents;
    fs::ifstream in(fs::path(path), std::ios::binary);
    if (!in) return contents;
    contents.opened = true;

    // The size is asked before the first read: seeking after it would drop
    // what the stream has buffered, and the start of the message would be
    // read from the file a second time. A stream that cannot seek has not
    // moved; its size is asked where it always was, after the count line.
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    const bool sizeKnown = static_cast<bool>(in) && size >= 0;
    if (!sizeKnown) in.clear();

    std::vector<char> line;
    readLine(in, line);
    contents.byteCount = parseEmlxByteCount(line.data(), line.size());
    if (contents.byteCount > kEmlxMaxMessageSize) {
        contents.tooLarge = true;
        return contents;
    }

    if (contents.byteCount > 0) {
        // Never more than the file holds: a count larger than the file reads
        // what is there, and no uninitialised byte is ever handed on.
        const std::streamoff here = in.tellg();
        if (!sizeKnown) {
            in.seekg(0, std::ios::end);
            size = in.tellg();
            in.seekg(here);
        }
        const std::streamoff available = (here >= 0 && size > here) ? size - here : 0;
        const std::streamoff wanted = std::min<std::streamoff>(contents.byteCount, available);
        contents.message.resize(static_cast<std::size_t>(wanted));
        in.read(contents.message.data(), wanted);
        contents.message.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }

    std::string plist;
    plist.reserve(2048);
    char chunk[1024];
    while (in) {
        in.read(chunk, sizeof chunk);
        if (in.gcount() <= 0) break;
        plist.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    std::map<std::string, std::string> values;
    if (parseEmlxPropertyList(plist.data(), plist.size(), values)) {
        const auto flags = values.find("flags");
        if (flags != values.end()) contents.isRead = emlxFlagsMarkRead(flags->second);
    }
    return contents;
}

// ---- partial messages -----------------------------------------------------------------

bool loadEmlxParts(CkMime& entity, std::vector<int32_t>& partPath, const std::string& base,
                   const fs::path& directory) {
    const int n = entity.get_NumParts();
    if (n == 0) {
        CkString length;
        if (!entity.GetHeaderField("X-Apple-Content-Length", length)) return false;

        std::string name = base;
        for (int32_t k : partPath) name += "." + std::to_string(k + 1);
        name += ".emlxpart";
        CkByteData data;
        data.put_Utf8(true);
        if (data.loadFile((directory / name).string().c_str())) {
            CkString encoding;
            entity.get_Encoding(encoding);
            CkString body;
            body.appendN(reinterpret_cast<const char*>(data.getData()), data.getSize());
            entity.SetBodyFromEncoded(encoding.getUtf8(), body);
            return false;
        }
        // Current libraries keep the part decoded in Attachments/.
        if (const auto file = findAttachmentFile(entity, partPath, base, directory)) {
            std::string bytes;
            if (readWholeFile(*file, bytes)) {
                CkString body;
                body.appendN(bytes.data(), bytes.size());
                entity.SetBody(body);  // encoded in the part's own transfer encoding
                return false;
            }
        }
        return true;
    }
    bool uncached = false;
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<CkMime> part = entity.GetPart(i);
        if (!part) continue;
        partPath.push_back(i);
        const bool r = loadEmlxParts(*part, partPath, base, directory);
        partPath.pop_back();
        uncached = uncached || r;
    }
    return uncached;
}

// ---- the item -----------------------------------------------------------------------

EMLXEmailAsset::EMLXEmailAsset() = default;
EMLXEmailAsset::~EMLXEmailAsset() = default;

std::shared_ptr<EMLXEmailAsset> EMLXEmailAsset::fromFile(const std::string& path) {
    auto item = std::make_shared<EMLXEmailAsset>();
    EmlxFileContents contents = readEmlxFile(path);
    if (!contents.opened) return item;
    if (contents.tooLarge) {
        item->m_description = kSkippedTooLarge + pathToWide(fs::path(path));
        return item;
    }
    item->m_isRead = contents.isRead;
    if (contents.message.empty()) return item;  // nothing to export: the copy reports it

    CkMime entity;
    entity.put_Utf8(true);
    item->m_email = std::make_shared<CkEmail>();
    item->m_email->put_Utf8(true);

    const bool loaded = entity.LoadMimeBytes(contents.message.data(), contents.message.size());
    std::string().swap(contents.message);
    if (loaded) {
        repairMimeHeaders(entity);
        std::vector<int32_t> partPath;
        const fs::path p(path);
        item->m_attachmentsUncached = loadEmlxParts(entity, partPath, applemail::emlxBaseName(p), p.parent_path());
    }

    // A message the kit cannot take keeps its raw bytes: GetMime hands them
    // back unchanged, and the e-mail renders them as they are.
    CkString mime;
    entity.GetMime(mime);
    if (item->m_email->SetFromMimeText(mime)) {
        CkString from;
        CkString subject;
        CkString date;
        item->m_email->get_From(from);
        item->m_email->get_Subject(subject);
        item->m_email->get_EmailDateStr(date);
        std::wstring description;
        description.reserve(512);
        description += L"From : ";
        description += kitText(from);
        description += L"\r\nDate : ";
        description += kitText(date);
        description += L"\r\nSubject : ";
        description += kitText(subject);
        item->m_description = std::move(description);
        item->m_name = sanitizeItemName(kitText(subject));
    }
    if (item->m_attachmentsUncached) {
        item->m_description += kUncachedWarning;
        item->m_description += L'\uFEFF';
    }
    return item;
}

std::shared_ptr<EMLXEmailAsset> makeEmlxEmailAsset(const std::string& path) { return EMLXEmailAsset::fromFile(path); }

bool EMLXEmailAsset::hasContent() const { return static_cast<bool>(m_email); }

bool EMLXEmailAsset::writeMime(std::ostream& out) {
    if (!m_email) return false;
    CkByteData bytes;
    m_email->GetMimeBinary(bytes);
    out.write(reinterpret_cast<const char*>(bytes.getData()), static_cast<std::streamsize>(bytes.getSize()));
    return !out.fail();
}

bool EMLXEmailAsset::writeMboxEntry(std::ostream& out) {
    if (!m_email) return false;
    CkByteData bytes;
    m_email->GetMimeBinary(bytes);
    std::int64_t t = 0;
    if (const std::unique_ptr<CkDateTime> dt = m_email->GetDt()) t = dt->GetAsUnixTime(true);
    if (t == 0) t = static_cast<std::int64_t>(std::time(nullptr));
    return writeMboxEntryForMime(out, t, bytes.view());
}

bool EMLXEmailAsset::convertToPstMessage(pst::pst_file*, std::shared_ptr<pst::message>) {
    // The conversion of e-mail items into PST messages lives in its own
    // library (over email() and isRead()), which the engine does not link; no
    // operation calls this.
    return false;
}

}  // namespace QuorvelMIMEEngineCommon
