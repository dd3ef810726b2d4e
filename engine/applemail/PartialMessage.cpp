#include "engine/applemail/PartialMessage.h"

#include "engine/applemail/AppleMailLayout.h"
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "util/TextCompare.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;

namespace {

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

bool loadEmlxParts(CkMime& entity, std::vector<int32_t>& partPath, const std::string& base, const fs::path& directory) {
    const int n = entity.get_NumParts();
    if (n == 0) {
        CkString length;
        if (!entity.GetHeaderField("X-Apple-Content-Length", length)) return false;

        std::string name = base;
        for (int32_t k : partPath)
            name += "." + std::to_string(k + 1);
        name += ".emlxpart";
        CkByteData data;
        data.put_Utf8(true);
        if (data.loadFile((directory / name).string().c_str())) {
            CkString encoding;
            entity.get_Encoding(encoding);
            CkString body;
            body.appendN(reinterpret_cast<const char*>(data.getData()), data.getSize());
            return !entity.SetBodyFromEncoded(encoding.getUtf8(), body);
        }
        // Current libraries keep the part decoded in Attachments/.
        if (const auto file = findAttachmentFile(entity, partPath, base, directory)) {
            std::string bytes;
            if (readWholeFile(*file, bytes)) {
                CkString body;
                body.appendN(bytes.data(), bytes.size());
                return !entity.SetBody(body);  // encoded in the part's own transfer encoding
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
