#include "platform/mimekit/detail/Document.h"

#include "platform/mimekit/Envelope.h"
#include "platform/mimekit/detail/Text.h"

#include <cstring>
#include <functional>
#include <mutex>

// GCC names an AddressSanitizer build with __SANITIZE_ADDRESS__, clang with
// __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define BRINDLEMARK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRINDLEMARK_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(BRINDLEMARK_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace mimekit::detail {

void ensureGmime() {
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(BRINDLEMARK_ADDRESS_SANITIZER)
        // GMime's type registry lives as long as the process; re-registering a
        // type drops the old entry without freeing it. Not a leak to report.
        __lsan_disable();
#endif
        g_mime_init();
        // An attached message is a leaf of this layer: its bytes stay exactly as
        // they came, and it is parsed on its own when asked for.
        g_mime_object_register_type("message", "rfc822", GMIME_TYPE_PART);
        g_mime_object_register_type("message", "global", GMIME_TYPE_PART);
        g_mime_object_register_type("message", "news", GMIME_TYPE_PART);
        // GLib makes a class the first time an object of it is made. Make
        // every class this layer's parsing and writing can meet now, once,
        // on the thread that starts the layer, rather than first on one of
        // several export threads parsing side by side: the classes are then
        // complete before any of them exists. Kept for the whole process.
        for (const GType type :
             {GMIME_TYPE_MESSAGE, GMIME_TYPE_MESSAGE_PART, GMIME_TYPE_MESSAGE_PARTIAL, GMIME_TYPE_MULTIPART,
              GMIME_TYPE_MULTIPART_ENCRYPTED, GMIME_TYPE_MULTIPART_SIGNED, GMIME_TYPE_PART, GMIME_TYPE_TEXT_PART,
              GMIME_TYPE_APPLICATION_PKCS7_MIME, GMIME_TYPE_PARSER, GMIME_TYPE_DATA_WRAPPER, GMIME_TYPE_HEADER_LIST,
              GMIME_TYPE_CONTENT_TYPE, GMIME_TYPE_CONTENT_DISPOSITION, GMIME_TYPE_PARAM_LIST, GMIME_TYPE_STREAM_MEM,
              GMIME_TYPE_STREAM_FILTER, GMIME_TYPE_STREAM_CAT, GMIME_TYPE_STREAM_NULL, GMIME_TYPE_STREAM_BUFFER,
              GMIME_TYPE_FILTER_BASIC, GMIME_TYPE_FILTER_BEST, GMIME_TYPE_FILTER_CHARSET, GMIME_TYPE_FILTER_DOS2UNIX,
              GMIME_TYPE_FILTER_UNIX2DOS, GMIME_TYPE_FILTER_FROM, GMIME_TYPE_FILTER_STRIP, GMIME_TYPE_FILTER_WINDOWS}) {
            if (G_TYPE_IS_CLASSED(type)) g_type_class_ref(type);
        }
#if defined(BRINDLEMARK_ADDRESS_SANITIZER)
        __lsan_enable();
#endif
    });
}

namespace {

std::string streamBytes(GMimeStream* stream) {
    GByteArray* arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    if (!arr || arr->len == 0) return std::string();
    return std::string(reinterpret_cast<const char*>(arr->data), arr->len);
}

// The LF bytes are found with memchr: messages are long and LF is rare
// among their bytes.
bool everyLfHasCr(std::string_view s) {
    bool sawLf = false;
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    for (const char* p = begin; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!p) break;
        if (p == begin || p[-1] != '\r') return false;
        sawLf = true;
    }
    return sawLf;
}

// Every LF without a CR before it gets one.
std::string toCrLfEverywhere(std::string s) {
    std::size_t bare = 0;
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    for (const char* p = begin; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!p) break;
        if (p == begin || p[-1] != '\r') ++bare;
    }
    if (bare == 0) return s;
    std::string out;
    out.reserve(s.size() + bare);
    std::size_t from = 0;
    for (std::size_t lf = s.find('\n'); lf != std::string::npos; lf = s.find('\n', lf + 1)) {
        if (lf == 0 || s[lf - 1] != '\r') {
            out.append(s, from, lf - from);
            out.push_back('\r');
            from = lf;
        }
    }
    out.append(s, from, std::string::npos);
    return out;
}

std::string trimmedName(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    return std::string(name);
}

bool validFieldName(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 32 || b >= 127 || c == ':') return false;
    }
    return true;
}

// The end of the header block that starts at from: the position of its empty
// line (LF or CR LF alone), or the end of the input.
std::size_t headerBlockEnd(std::string_view input, std::size_t from) {
    std::size_t line = from;
    while (line < input.size()) {
        if (input[line] == '\n' || (input[line] == '\r' && line + 1 < input.size() && input[line + 1] == '\n'))
            return line;
        const std::size_t lf = input.find('\n', line);
        if (lf == std::string_view::npos) return input.size();
        line = lf + 1;
    }
    return input.size();
}

// The header blocks of every entity below node that hold a NUL byte, as
// [start, end) ranges of the input, start being the offset of the entity's
// first field.
void headerBlocksWithNul(GMimeObject* node, std::string_view input,
                         std::vector<std::pair<std::size_t, std::size_t>>& out) {
    for (int i = 0; i < childCount(node); ++i) {
        GMimeObject* child = childAt(node, i);
        GMimeHeaderList* list = g_mime_object_get_header_list(child);
        if (list && g_mime_header_list_get_count(list) > 0) {
            const gint64 offset = g_mime_header_get_offset(g_mime_header_list_get_header_at(list, 0));
            if (offset >= 0 && static_cast<std::size_t>(offset) < input.size()) {
                const std::size_t start = static_cast<std::size_t>(offset);
                const std::size_t end = headerBlockEnd(input, start);
                if (input.substr(start, end - start).find('\0') != std::string_view::npos) out.emplace_back(start, end);
            }
        }
        headerBlocksWithNul(child, input, out);
    }
}

// A field GMime reads when it parses an entity's body or content: Content-*
// and MIME-Version.
bool shapesTheContent(std::string_view name) {
    return (name.size() >= 8 && equalsIgnoreCaseAscii(name.substr(0, 8), "Content-")) ||
           equalsIgnoreCaseAscii(name, "MIME-Version");
}

// The input without the NUL bytes of the given ranges.
std::string withoutNulsIn(std::string_view input, const std::vector<std::pair<std::size_t, std::size_t>>& ranges) {
    std::string out;
    out.reserve(input.size());
    std::size_t from = 0;
    for (const auto& [start, end] : ranges) {
        if (start < from) continue;
        out.append(input, from, start - from);
        for (std::size_t i = start; i < end; ++i) {
            if (input[i] != '\0') out.push_back(input[i]);
        }
        from = end;
    }
    out.append(input, from, std::string_view::npos);
    return out;
}

}  // namespace

Document::Document() { ensureGmime(); }

Document::~Document() {
    m_root.reset();
    if (m_format) g_mime_format_options_free(m_format);
    if (m_parsed) g_byte_array_unref(m_parsed);
    if (m_bytes) g_byte_array_unref(m_bytes);
}

std::string_view Document::original() const {
    if (!m_bytes || m_bytes->len == 0) return std::string_view();
    return std::string_view(reinterpret_cast<const char*>(m_bytes->data), m_bytes->len);
}

GMimeFormatOptions* Document::formatOptions() const {
    if (!m_format) {
        auto* self = const_cast<Document*>(this);
        self->m_format = g_mime_format_options_new();
        // GMime writes its own lines with LF and content bytes as they are; the
        // input's CR LF style is restored afterwards (see restoreLineEnds).
        g_mime_format_options_set_newline_format(self->m_format, GMIME_NEWLINE_FORMAT_UNIX);
    }
    return m_format;
}

bool Document::load(std::string_view text) {
    // An envelope line is no part of the message: what follows it is loaded.
    const std::string_view bytes = withoutEnvelopeLine(text);
    m_root.reset();
    m_top.clear();
    m_separator.clear();
    m_topChanged = m_deepChanged = m_topStructureChanged = m_gmimeWrote = false;
    m_touched.clear();
    if (m_parsed) g_byte_array_unref(m_parsed);
    m_parsed = nullptr;
    if (m_bytes) g_byte_array_unref(m_bytes);
    m_bytes = g_byte_array_sized_new(static_cast<guint>(bytes.size()));
    if (!bytes.empty()) {
        g_byte_array_append(m_bytes, reinterpret_cast<const guint8*>(bytes.data()), static_cast<guint>(bytes.size()));
    }
    m_crlf = everyLfHasCr(bytes);
    if (m_format) {
        g_mime_format_options_free(m_format);
        m_format = nullptr;
    }
    if (bytes.empty()) return false;

    // GMime keeps header values as C strings, so a NUL byte in a header block
    // cuts its field there, line end included: the next field is glued on, and
    // a Content-Type loses its boundary and with it the entity's parts. GMime
    // therefore parses a copy whose header blocks hold no NUL byte (the bodies
    // stay byte for byte); the input itself is kept for rendering. A block
    // mended may show entities that were hidden before, so their blocks are
    // looked at in the next round.
    const std::size_t topEnd = headerBlockEnd(bytes, 0);
    std::size_t topNuls = 0;
    for (std::size_t i = 0; i < topEnd; ++i)
        topNuls += bytes[i] == '\0' ? 1 : 0;
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    if (topNuls > 0) blocks.emplace_back(0, topEnd);
    gint64 headersEnd = -1;
    GMimeObject* obj = parse(bytes, blocks.empty() ? nullptr : &blocks, headersEnd);
    for (int round = 0; obj && round < kMaxNulMendRounds; ++round) {
        blocks.clear();
        headerBlocksWithNul(obj, parsedText(), blocks);
        if (blocks.empty()) break;
        g_object_unref(obj);
        obj = parse(parsedText(), &blocks, headersEnd);
    }
    if (!obj) return false;
    m_root = GRef<GMimeObject>(obj);
    // The header end in the input: the NUL bytes of the top-level block count.
    if (headersEnd >= 0) headersEnd += static_cast<gint64>(topNuls);
    // A message that is all header (no empty line) has no recorded end.
    if (headersEnd < 0 || static_cast<std::size_t>(headersEnd) > bytes.size()) {
        headersEnd = static_cast<gint64>(bytes.size());
    }
    splitTopHeader(static_cast<std::size_t>(headersEnd));
    return true;
}

std::string_view Document::parsedText() const {
    const GByteArray* arr = m_parsed ? m_parsed : m_bytes;
    if (!arr || arr->len == 0) return std::string_view();
    return std::string_view(reinterpret_cast<const char*>(arr->data), arr->len);
}

GMimeObject* Document::parse(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>* dropNuls,
                             gint64& headersEnd) {
    if (dropNuls) {
        const std::string copy = withoutNulsIn(text, *dropNuls);
        GByteArray* next = g_byte_array_sized_new(static_cast<guint>(copy.size()));
        g_byte_array_append(next, reinterpret_cast<const guint8*>(copy.data()), static_cast<guint>(copy.size()));
        if (m_parsed) g_byte_array_unref(m_parsed);
        m_parsed = next;
    }
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(m_parsed ? m_parsed : m_bytes));
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    GMimeObject* obj = g_mime_parser_construct_part(parser.get(), nullptr);
    headersEnd = g_mime_parser_get_headers_end(parser.get());
    return obj;
}

void Document::splitTopHeader(std::size_t headersEnd) {
    const std::string_view all = original();
    const std::string_view block = all.substr(0, headersEnd);
    std::size_t i = 0;
    bool sawCrlf = false, sawLf = false;
    while (i < block.size()) {
        std::size_t lineEnd = block.find('\n', i);
        lineEnd = lineEnd == std::string_view::npos ? block.size() : lineEnd + 1;
        const std::string_view line = block.substr(i, lineEnd - i);
        if (line.size() >= 1 && line.back() == '\n') {
            (line.size() >= 2 && line[line.size() - 2] == '\r') ? sawCrlf = true : sawLf = true;
        }
        const bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (continuation && !m_top.empty()) {
            m_top.back().raw += line;
        } else {
            TopField f;
            const std::size_t colon = line.find(':');
            if (!continuation && colon != std::string_view::npos) {
                f.name = trimmedName(line.substr(0, colon));
                if (!validFieldName(f.name)) f.name.clear();
            }
            f.raw = std::string(line);
            m_top.push_back(std::move(f));
        }
        i = lineEnd;
    }
    m_topEolCrlf = sawCrlf && !sawLf;
    if (!sawCrlf && !sawLf) m_topEolCrlf = m_crlf;
    // The empty line that ends the header block.
    std::size_t p = headersEnd;
    if (all.substr(p, 2) == "\r\n") {
        m_separator = "\r\n";
    } else if (all.substr(p, 1) == "\n") {
        m_separator = "\n";
    }
    m_bodyStart = p + m_separator.size();
}

std::string Document::topHeaderBlock() const {
    std::string out;
    for (const auto& f : m_top)
        out += f.raw;
    return out;
}

// The input bytes of an untouched leaf of the multipart parent below a
// changed entity: its header block, the empty line and its content, as they
// came (NUL bytes of the header block left out, as GMime read it). The block
// starts after the parent's boundary line before the leaf's content, so lines
// GMime kept as no field (no valid field name) are kept too; else at the
// leaf's first field. Nothing when neither is found or its content cannot be
// located in the input.
std::optional<std::string_view> Document::inputBytesOf(GMimeObject* leaf, GMimeObject* parent) const {
    if (!GMIME_IS_PART(leaf) || m_touched.count(leaf)) return std::nullopt;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(leaf));
    GMimeStream* stream = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
    const std::string_view text = parsedText();
    if (!stream || stream->bound_start < 0 || static_cast<std::size_t>(stream->bound_start) > text.size()) {
        return std::nullopt;
    }
    GMimeHeaderList* list = g_mime_object_get_header_list(leaf);
    gint64 start = -1;
    if (list && g_mime_header_list_get_count(list) > 0) {
        start = g_mime_header_get_offset(g_mime_header_list_get_header_at(list, 0));
    }
    const char* boundary = isMultipart(parent) ? g_mime_multipart_get_boundary(GMIME_MULTIPART(parent)) : nullptr;
    if (boundary && *boundary) {
        const std::string delimiter = std::string("\n--") + boundary;
        const std::string_view before = text.substr(0, static_cast<std::size_t>(stream->bound_start));
        const std::size_t at = before.rfind(delimiter);
        const std::size_t lineEnd = at == std::string_view::npos ? at : before.find('\n', at + delimiter.size());
        if (lineEnd != std::string_view::npos && (start < 0 || static_cast<gint64>(lineEnd + 1) < start)) {
            start = static_cast<gint64>(lineEnd + 1);
        }
    }
    if (start < 0) return std::nullopt;
    const gint64 end = stream->bound_end < 0 ? static_cast<gint64>(text.size()) : stream->bound_end;
    if (stream->bound_start < start || end < stream->bound_start || static_cast<std::size_t>(end) > text.size()) {
        return std::nullopt;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// GMime writes every part it renders in one line-end style, so the CR LF
// line ends of an untouched part in a message of mixed line ends, and its
// CR bytes, would be lost. While an entity is rendered, each untouched leaf
// below it stands in as an empty placeholder part whose marker text is then
// replaced by the leaf's input bytes.
std::string Document::renderKeepingUntouchedParts(GMimeObject* node, bool contentOnly) const {
    struct Swap {
        GMimeMultipart* parent;
        int index;
        GMimeObject* leaf;  // the reference handed back by g_mime_multipart_replace
        std::string marker;
        std::string_view bytes;
    };
    std::vector<Swap> swaps;
    const std::string_view text = parsedText();
    const std::function<void(GMimeObject*)> collect = [&](GMimeObject* parent) {
        for (int i = 0; i < childCount(parent); ++i) {
            GMimeObject* child = childAt(parent, i);
            if (isMultipart(child)) {
                collect(child);
                continue;
            }
            const auto bytes = inputBytesOf(child, parent);
            if (!bytes) continue;
            std::string marker = "\x01\x02brindlemark-untouched-part-" + std::to_string(swaps.size()) + "\x02\x01";
            if (text.find(marker) != std::string_view::npos) continue;
            swaps.push_back({GMIME_MULTIPART(parent), i, nullptr, std::move(marker), *bytes});
        }
    };
    collect(node);
    m_gmimeWrote = true;
    for (auto& swap : swaps) {
        GRef<GMimeStream> markerStream(g_mime_stream_mem_new_with_buffer(swap.marker.data(), swap.marker.size()));
        GRef<GMimeDataWrapper> wrapper(
            g_mime_data_wrapper_new_with_stream(markerStream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        GRef<GMimePart> placeholder(g_mime_part_new());
        g_mime_header_list_clear(g_mime_object_get_header_list(GMIME_OBJECT(placeholder.get())));
        g_mime_part_set_content(placeholder.get(), wrapper.get());
        swap.leaf = g_mime_multipart_replace(swap.parent, swap.index, GMIME_OBJECT(placeholder.get()));
    }
    GRef<GMimeStream> out(g_mime_stream_mem_new());
    if (contentOnly) {
        g_mime_object_write_content_to_stream(node, formatOptions(), out.get());
    } else {
        g_mime_object_write_to_stream(node, formatOptions(), out.get());
    }
    std::string rendered = m_crlf ? toCrLfEverywhere(streamBytes(out.get())) : streamBytes(out.get());
    for (auto& swap : swaps) {
        GMimeObject* placeholder = g_mime_multipart_replace(swap.parent, swap.index, swap.leaf);
        if (placeholder) g_object_unref(placeholder);
        g_object_unref(swap.leaf);
        // The placeholder renders as the empty line that ends its (empty) header
        // block, then the marker.
        const std::size_t at = rendered.find(swap.marker);
        if (at == std::string::npos) continue;
        std::size_t from = at;
        if (from >= 1 && rendered[from - 1] == '\n') --from;
        if (from >= 1 && rendered[from - 1] == '\r' && from + 1 == at) --from;
        rendered.replace(from, at + swap.marker.size() - from, swap.bytes);
    }
    return rendered;
}

bool Document::readsAsItsRendering() const {
    if (!loaded() || m_deepChanged || m_gmimeWrote || m_topStructureChanged) return false;
    if (m_topChanged) {
        if (m_parsed) return false;
        if (m_separator.empty() && m_bodyStart < original().size()) return false;
    }
    std::string start;
    renderTo([&start](std::string_view piece) {
        if (start.size() < 5) start.append(piece.substr(0, 5 - start.size()));
    });
    return start != "From ";
}

std::string Document::renderContent(GMimeObject* node) const { return renderKeepingUntouchedParts(node, true); }

std::string Document::render() const {
    std::string out;
    renderTo([&out](std::string_view piece) { out += piece; });
    return out;
}

std::string Document::renderNode(GMimeObject* node) const {
    if (node == m_root.get()) return render();
    return renderKeepingUntouchedParts(node, false);
}

std::vector<Document::Field> Document::fields(GMimeObject* node) const {
    std::vector<Field> out;
    visitFields(node, [&](std::string_view name, std::string_view raw) {
        out.push_back({std::string(name), std::string(raw)});
        return true;
    });
    return out;
}

std::size_t Document::fieldCount(GMimeObject* node) const {
    std::size_t count = 0;
    visitFields(node, [&](std::string_view, std::string_view) {
        ++count;
        return true;
    });
    return count;
}

bool Document::fieldAt(GMimeObject* node, std::size_t index, std::string_view& name, std::string_view& rawValue) const {
    std::size_t i = 0;
    bool found = false;
    visitFields(node, [&](std::string_view n, std::string_view raw) {
        if (i++ != index) return true;
        name = n;
        rawValue = raw;
        found = true;
        return false;
    });
    return found;
}

std::optional<std::string> Document::firstRawValue(GMimeObject* node, std::string_view name) const {
    std::optional<std::string> out;
    visitFields(node, [&](std::string_view n, std::string_view raw) {
        if (!equalsIgnoreCaseAscii(n, name)) return true;
        out.emplace(raw);
        return false;
    });
    return out;
}

bool Document::setHeader(GMimeObject* node, std::string_view name, std::string_view value) {
    if (!node || !validFieldName(name)) return false;
    const std::string flat = flattenLineBreaks(value);
    const std::string encoded = encodeHeaderText(std::string(trimWhite(flat)));
    // A single field that already holds exactly this text stays as it is.
    {
        int count = 0;
        std::string_view current;
        visitFields(node, [&](std::string_view n, std::string_view raw) {
            if (equalsIgnoreCaseAscii(n, name) && ++count == 1) current = raw;
            return count < 2;
        });
        if (count == 1 && std::string_view(trimWhite(unfold(current))) == encoded) return true;
    }

    const bool isRoot = node == m_root.get();
    const char* eolText = isRoot ? (m_topEolCrlf ? "\r\n" : "\n") : eol();
    const std::string formatted = formatHeaderField(name, encoded, eolText);

    if (isRoot) {
        bool replaced = false;
        for (auto it = m_top.begin(); it != m_top.end();) {
            if (!it->name.empty() && equalsIgnoreCaseAscii(it->name, name)) {
                if (!replaced) {
                    // The field keeps the line end it had.
                    const bool hadCrLf = it->raw.size() >= 2 && it->raw.compare(it->raw.size() - 2, 2, "\r\n") == 0;
                    const bool hadEol = !it->raw.empty() && it->raw.back() == '\n';
                    it->name = std::string(name);
                    it->raw = formatHeaderField(name, encoded, hadEol ? (hadCrLf ? "\r\n" : "\n") : eolText);
                    replaced = true;
                    ++it;
                } else {
                    it = m_top.erase(it);
                }
            } else {
                ++it;
            }
        }
        if (!replaced) {
            // A header block whose last line has no line end gets one first.
            if (!m_top.empty() && !m_top.back().raw.empty() && m_top.back().raw.back() != '\n')
                m_top.back().raw += eolText;
            m_top.push_back({std::string(name), formatted});
        }
        m_topChanged = true;
        if (shapesTheContent(name)) m_topStructureChanged = true;
    } else {
        m_deepChanged = true;
        m_touched.insert(node);
    }
    // Keep GMime's view in step, with the exact bytes written above.
    const std::string nameStr(name);
    g_mime_object_set_header(node, nameStr.c_str(), encoded.c_str(), "utf-8");
    GMimeHeaderList* list = g_mime_object_get_header_list(node);
    if (GMimeHeader* h = list ? g_mime_header_list_get_header(list, nameStr.c_str()) : nullptr) {
        const std::string rawValue = formatted.substr(name.size() + 1);
        g_mime_header_set_raw_value(h, rawValue.c_str());
    }
    return true;
}

bool Document::removeHeader(GMimeObject* node, std::string_view name, bool all) {
    if (!node) return false;
    const std::string nameStr(name);
    bool removed = false;
    if (node == m_root.get()) {
        for (auto it = m_top.begin(); it != m_top.end();) {
            if (!it->name.empty() && equalsIgnoreCaseAscii(it->name, name) && (all || !removed)) {
                it = m_top.erase(it);
                removed = true;
            } else {
                ++it;
            }
        }
        if (removed) m_topChanged = true;
    }
    bool gmimeRemoved = false;
    while (g_mime_object_remove_header(node, nameStr.c_str())) {
        gmimeRemoved = true;
        if (!all) break;
    }
    if (node == m_root.get() && (removed || gmimeRemoved) && shapesTheContent(name)) m_topStructureChanged = true;
    if (node != m_root.get() && gmimeRemoved) {
        removed = true;
        m_deepChanged = true;
        m_touched.insert(node);
    }
    return removed;
}

std::string Document::decodedContent(GMimeObject* node) const {
    if (!node || !GMIME_IS_PART(node)) return std::string();
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(node));
    if (!content) return std::string();
    GRef<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, out.get());
    return streamBytes(out.get());
}

bool Document::setDecodedContent(GMimeObject* node, std::string_view bytes) {
    if (!node || !GMIME_IS_PART(node)) return false;
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GRef<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    const GMimeContentEncoding enc = g_mime_part_get_content_encoding(GMIME_PART(node));
    g_mime_part_set_content(GMIME_PART(node), wrapper.get());
    if (enc != GMIME_CONTENT_ENCODING_DEFAULT) g_mime_part_set_content_encoding(GMIME_PART(node), enc);
    m_deepChanged = true;
    m_touched.insert(node);
    return true;
}

bool Document::setEncodedContent(GMimeObject* node, std::string_view encoding, std::string_view bytes) {
    if (!node || !GMIME_IS_PART(node)) return false;
    const std::string encName = toLowerAscii(trimWhite(encoding));
    const GMimeContentEncoding enc =
        encName.empty() ? GMIME_CONTENT_ENCODING_DEFAULT : g_mime_content_encoding_from_string(encName.c_str());
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GRef<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream.get(), enc));
    const GMimeContentEncoding partEnc = g_mime_part_get_content_encoding(GMIME_PART(node));
    g_mime_part_set_content(GMIME_PART(node), wrapper.get());
    if (partEnc != GMIME_CONTENT_ENCODING_DEFAULT) g_mime_part_set_content_encoding(GMIME_PART(node), partEnc);
    m_deepChanged = true;
    m_touched.insert(node);
    return true;
}

bool isMultipart(GMimeObject* node) { return node && GMIME_IS_MULTIPART(node); }

int childCount(GMimeObject* node) { return isMultipart(node) ? g_mime_multipart_get_count(GMIME_MULTIPART(node)) : 0; }

GMimeObject* childAt(GMimeObject* node, int index) {
    if (index < 0 || index >= childCount(node)) return nullptr;
    return g_mime_multipart_get_part(GMIME_MULTIPART(node), index);
}

std::string mimeType(GMimeObject* node) {
    if (!node) return std::string();
    GMimeContentType* ct = g_mime_object_get_content_type(node);
    if (!ct) return "text/plain";
    const char* type = g_mime_content_type_get_media_type(ct);
    const char* sub = g_mime_content_type_get_media_subtype(ct);
    if (!type || !sub) return "text/plain";
    return toLowerAscii(std::string(type) + "/" + sub);
}

std::string contentTypeParameter(GMimeObject* node, std::string_view name) {
    if (!node) return std::string();
    GMimeContentType* ct = g_mime_object_get_content_type(node);
    if (!ct) return std::string();
    const std::string n(name);
    const char* v = g_mime_content_type_get_parameter(ct, n.c_str());
    return v ? std::string(v) : std::string();
}

std::string transferEncoding(const Document& doc, GMimeObject* node) {
    auto raw = doc.firstRawValue(node, "Content-Transfer-Encoding");
    if (!raw) return std::string();
    return headerMainValue(*raw);
}

}  // namespace mimekit::detail
