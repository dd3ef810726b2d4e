#include "engine/mailrepair/MailRepair.h"

#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace QuorvelMIMEEngineCommon {

void repairMimeHeaders(CkMime& entity) {
    repairMimeParts(entity);
    for (const char* name : {"From", "To", "Cc", "Bcc", "Sender", "Reply-To"}) {
        repairAddressHeader(name, entity);
    }
    repairDate(entity);
}

namespace {

// The parameters of a header value ("type; a=1; b*=..."), as written, the
// first (the value itself) left out.
std::vector<std::string> parameters(std::string_view value) {
    std::vector<std::string> out;
    std::string current;
    bool quoted = false;
    bool escaped = false;
    bool first = true;
    for (char c : value) {
        if (escaped) {
            escaped = false;
        } else if (quoted && c == '\\') {
            escaped = true;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            if (!first) {
                out.push_back(current);
            }
            first = false;
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    if (!first) {
        out.push_back(current);
    }
    for (std::string& p : out) {
        const std::size_t start = p.find_first_not_of(" \t");
        const std::size_t end = p.find_last_not_of(" \t");
        p = start == std::string::npos ? std::string() : p.substr(start, end - start + 1);
    }
    return out;
}

// The attribute of a parameter in lower case: "name", "name*", "name*0*".
std::string attribute(const std::string& parameter) {
    std::string name = parameter.substr(0, parameter.find('='));
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) {
        name.pop_back();
    }
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// True for "base" and its RFC 2231 forms ("base*", "base*0", "base*1*").
bool isParameterOf(const std::string& attr, std::string_view base) {
    return attr.size() >= base.size() && std::string_view(attr).substr(0, base.size()) == base &&
           (attr.size() == base.size() || attr[base.size()] == '*');
}

// Removes Content-Disposition from a part of multipart/related. A file name
// given only there moves to the Content-Type "name" parameter, written as it
// was (RFC 2231 or RFC 2047 form included), so the part keeps its name.
void dropDisposition(CkMime& part) {
    std::string contentType;
    bool hasContentType = false;
    std::vector<std::string> fileName;
    CkString fieldName;
    CkString fieldValue;
    const int fieldCount = part.get_NumHeaderFields();
    for (int i = 0; i < fieldCount; ++i) {
        part.GetHeaderFieldName(i, fieldName);
        if (fieldName.equalsIgnoreCase("Content-Type") && !hasContentType) {
            part.GetHeaderFieldValue(i, fieldValue);
            contentType = std::string(fieldValue.view());
            hasContentType = true;
        } else if (fieldName.equalsIgnoreCase("Content-Disposition") && fileName.empty()) {
            part.GetHeaderFieldValue(i, fieldValue);
            for (const std::string& p : parameters(fieldValue.view())) {
                const std::string attr = attribute(p);
                if (isParameterOf(attr, "filename") && p.find('=') != std::string::npos) {
                    fileName.push_back("name" + p.substr(std::string("filename").size()));
                }
            }
        }
    }
    part.RemoveHeaderField("Content-Disposition", true);
    if (fileName.empty() || !hasContentType) {
        return;
    }
    for (const std::string& p : parameters(contentType)) {
        if (isParameterOf(attribute(p), "name")) {
            return;  // the type names the file already
        }
    }
    for (const std::string& p : fileName) {
        for (char c : p) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x80 || (u < 0x20 && c != '\t')) {
                return;  // raw 8-bit text would make the whole field one encoded word
            }
        }
    }
    std::string value = contentType;
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == ';')) {
        value.pop_back();
    }
    for (const std::string& p : fileName) {
        value += "; " + p;
    }
    part.SetHeaderField("Content-Type", value.c_str());
}

// The line end a text that ends without one would be given: CR LF when its
// lines end so, else LF; nothing when it ends with a line end or is empty.
std::string_view missingLineEnd(std::string_view text) {
    if (text.empty() || text.back() == '\n' || text.back() == '\r') {
        return {};
    }
    return text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

}  // namespace

// True when the entity, its body replaced by the given text, is written so
// that it reads back with that text as its body. A header block that ends
// without an empty line (a stray CR, a line of NUL bytes) is written as it
// was read, and a changed body after it can read as more header fields: a
// second repair would then find another message.
bool readsBackWithBody(const CkMime& entity, std::string_view body) {
    CkString written;
    CkMime trial;
    trial.put_Utf8(entity.get_Utf8());
    if (!entity.GetMime(written) || !trial.LoadMime(written) || !trial.SetBody(CkString(body)) ||
        !trial.GetMime(written)) {
        return false;
    }
    CkMime reread;
    reread.put_Utf8(entity.get_Utf8());
    CkString readBody;
    return reread.LoadMime(written) && reread.GetEntireBody(readBody) && readBody.view() == body;
}

void repairMimeParts(CkMime& entity) {
    if (entity.IsMultipartRelated()) {
        for (int i = 0; i < entity.get_NumParts(); ++i) {
            if (auto part = entity.GetPart(i)) {
                dropDisposition(*part);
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
            bool loaded = inner.LoadMime(body);
            const std::string_view lineEnd = missingLineEnd(body.view());
            const bool ended = !loaded && !lineEnd.empty();
            if (ended) {
                // GMime refuses a header block whose last line is no field
                // and has no line end, and reads the same text with one. The
                // writer ends the last part of a multipart that has no
                // closing boundary with a line end, so the message is read as
                // it will be written, and the line end is taken off again.
                CkString withEnd(body);
                withEnd.appendN(lineEnd.data(), lineEnd.size());
                loaded = inner.LoadMime(withEnd);
            }
            if (loaded) {
                repairMimeHeaders(inner);
                CkString text;
                inner.GetMime(text);
                std::string_view repaired = text.view();
                if (ended && repaired.ends_with(lineEnd)) {
                    repaired.remove_suffix(lineEnd.size());
                }
                // A message the repair did not change is not set again, so it
                // keeps its encoding and bytes exactly; nor is one the entity,
                // written with it, would not read back as its body.
                if (repaired != body.view() && readsBackWithBody(entity, repaired)) {
                    entity.SetBody(CkString(repaired));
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
