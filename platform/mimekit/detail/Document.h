// One loaded MIME message: the input bytes as they came, the GMime tree
// parsed from them, and what has changed since. Every CkMime handle of the
// message (the whole message and each sub-part handed out) shares one
// Document, so a change through any handle shows in the whole message.
#pragma once

#include <gmime/gmime.h>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mimekit::detail {

// Initialises GMime once per process.
void ensureGmime();

// A reference to a GObject, released with the holder.
template <typename T>
class GRef {
public:
    GRef() = default;
    explicit GRef(T* p) : m_p(p) {}  // takes over a reference
    GRef(const GRef& o) : m_p(o.m_p) {
        if (m_p) g_object_ref(m_p);
    }
    GRef& operator=(const GRef& o) {
        if (this != &o) {
            reset();
            m_p = o.m_p;
            if (m_p) g_object_ref(m_p);
        }
        return *this;
    }
    ~GRef() { reset(); }
    static GRef share(T* p) {
        if (p) g_object_ref(p);
        return GRef(p);
    }
    void reset() {
        if (m_p) g_object_unref(m_p);
        m_p = nullptr;
    }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// One line of the top-level header block as it stands in the input: a field
// with its folded continuation lines and line end, or a line that is no field
// (name empty), kept so the block renders as it came.
struct TopField {
    std::string name;  // as written, without trailing blanks
    std::string raw;   // the whole field: name, colon, value, folding, line end
};

class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Loads the bytes (their length counts; NUL bytes are content) after a
    // leading envelope line, which is dropped (Envelope.h). False when GMime
    // cannot take them; the bytes are kept either way.
    bool load(std::string_view bytes);

    bool loaded() const { return m_root.get() != nullptr; }
    GMimeObject* root() const { return m_root.get(); }
    std::string_view original() const;

    // The whole message as MIME text: the input unchanged while nothing
    // changed; the new header block and the input's body when only top-level
    // fields changed; otherwise rendered by GMime in the input's line-end style.
    std::string render() const;
    // The same text handed to sink(std::string_view) in pieces, so a caller
    // can gather it into its own buffer without an intermediate copy.
    template <typename Sink>
    void renderTo(Sink&& sink) const;
    // One entity (root or sub-part) as MIME text.
    std::string renderNode(GMimeObject* node) const;

    // The line end the input uses ("\r\n" when every LF has a CR before it).
    const char* eol() const { return m_crlf ? "\r\n" : "\n"; }

    // Header fields of an entity: name and raw value (unfolded later by the
    // caller), in order. Lines that are no fields are left out.
    struct Field {
        std::string name;
        std::string rawValue;
    };
    std::vector<Field> fields(GMimeObject* node) const;
    // The same fields as views, without copying them: fn(name, rawValue) is
    // called for each in order until it returns false. The views are valid
    // until the entity's header changes.
    template <typename Fn>
    void visitFields(GMimeObject* node, Fn&& fn) const;
    // The number of fields, and the name and raw value of field index (false
    // when out of range), as fields() would give them.
    std::size_t fieldCount(GMimeObject* node) const;
    bool fieldAt(GMimeObject* node, std::size_t index, std::string_view& name, std::string_view& rawValue) const;
    std::optional<std::string> firstRawValue(GMimeObject* node, std::string_view name) const;
    // The top-level header block as it renders now, without the empty line.
    std::string topHeaderBlock() const;

    // Replaces the first field of that name, removes the later ones, or adds
    // the field at the end. The value is UTF-8 text; CR and LF in it become
    // blanks, non-ASCII text becomes RFC 2047 words. An unchanged value of a
    // single field changes nothing.
    bool setHeader(GMimeObject* node, std::string_view name, std::string_view value);
    // Removes the first or every field of that name; true when one went.
    bool removeHeader(GMimeObject* node, std::string_view name, bool all);

    // Leaf body, decoded from its transfer encoding.
    std::string decodedContent(GMimeObject* node) const;
    // Sets a leaf's body from decoded bytes; it is written in the part's own
    // transfer encoding.
    bool setDecodedContent(GMimeObject* node, std::string_view bytes);
    // Sets a leaf's body from bytes already in the named transfer encoding.
    bool setEncodedContent(GMimeObject* node, std::string_view encoding, std::string_view bytes);

    void markDeepChange() { m_deepChanged = true; }

    // True when a Document loaded from render() would read exactly as this
    // one: the same fields, tree of entities, contents and rendering. So it
    // is while nothing changed since the load; and while only top-level fields
    // other than Content-* and MIME-Version changed (address and date fields:
    // GMime parses the body by the same header then), in a header block that
    // held no NUL byte and ends with its empty line (or has no body after it).
    // Never once an entity below the top changed, or GMime wrote an entity
    // (writing a multipart can give it a boundary), and never when the
    // rendering starts with "From " (it could read as an envelope line).
    bool readsAsItsRendering() const;

private:
    void splitTopHeader(std::size_t headersEnd);
    std::string renderContent(GMimeObject* node) const;
    std::optional<std::string_view> inputBytesOf(GMimeObject* leaf, GMimeObject* parent) const;
    std::string renderKeepingUntouchedParts(GMimeObject* node, bool contentOnly) const;
    GMimeFormatOptions* formatOptions() const;

    // The text GMime parsed: m_bytes, or a copy whose header blocks hold no NUL.
    std::string_view parsedText() const;
    GMimeObject* parse(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>* dropNuls,
                       gint64& headersEnd);
    static constexpr int kMaxNulMendRounds = 16;

    GByteArray* m_bytes = nullptr;
    GByteArray* m_parsed = nullptr;  // null while GMime parses m_bytes itself
    GRef<GMimeObject> m_root;
    std::vector<TopField> m_top;
    std::string m_separator;  // the empty line after the top-level header
    std::size_t m_bodyStart = 0;
    bool m_crlf = false;
    bool m_topEolCrlf = false;
    bool m_topChanged = false;
    bool m_deepChanged = false;
    bool m_topStructureChanged = false;  // a top-level Content-* or MIME-Version field was set or removed
    mutable bool m_gmimeWrote = false;   // GMime wrote an entity of the tree (see readsAsItsRendering)
    std::set<GMimeObject*> m_touched;    // entities whose header or body changed
    GMimeFormatOptions* m_format = nullptr;
};

// The raw value of a top-level field: what follows the colon, line end
// included.
inline std::string_view topRawValue(const TopField& f) {
    const std::size_t colon = f.raw.find(':');
    return colon == std::string::npos ? std::string_view() : std::string_view(f.raw).substr(colon + 1);
}

template <typename Fn>
void Document::visitFields(GMimeObject* node, Fn&& fn) const {
    if (!node) return;
    if (node == m_root.get()) {
        for (const auto& f : m_top) {
            if (!f.name.empty() && !fn(std::string_view(f.name), topRawValue(f))) return;
        }
        return;
    }
    GMimeHeaderList* list = g_mime_object_get_header_list(node);
    const int n = list ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < n; ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
        const char* name = g_mime_header_get_name(h);
        const char* raw = g_mime_header_get_raw_value(h);
        if (!fn(std::string_view(name ? name : ""), std::string_view(raw ? raw : ""))) return;
    }
}

template <typename Sink>
void Document::renderTo(Sink&& sink) const {
    if (!loaded() || (!m_topChanged && !m_deepChanged)) {
        sink(original());
        return;
    }
    for (const auto& f : m_top)
        sink(std::string_view(f.raw));
    std::string separator = m_separator;
    if (!m_deepChanged) {
        if (separator.empty() && m_bodyStart < original().size()) separator = m_topEolCrlf ? "\r\n" : "\n";
        sink(std::string_view(separator));
        sink(original().substr(m_bodyStart));
        return;
    }
    if (separator.empty()) separator = m_crlf ? "\r\n" : "\n";
    sink(std::string_view(separator));
    const std::string content = renderContent(m_root.get());
    sink(std::string_view(content));
}

// Helpers over GMime entities.
bool isMultipart(GMimeObject* node);
int childCount(GMimeObject* node);
GMimeObject* childAt(GMimeObject* node, int index);
// "type/subtype" in lower case; "text/plain" when the entity declares none.
std::string mimeType(GMimeObject* node);
std::string contentTypeParameter(GMimeObject* node, std::string_view name);
// Transfer encoding name in lower case ("base64", "7bit"...); empty when none.
std::string transferEncoding(const Document& doc, GMimeObject* node);

}  // namespace mimekit::detail
