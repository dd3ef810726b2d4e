#include "platform/mimekit/detail/Document.h"

#include "platform/mimekit/detail/Text.h"

#include <cstring>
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
#if defined(BRINDLEMARK_ADDRESS_SANITIZER)
    __lsan_enable();
#endif
  });
}

namespace {

std::string streamBytes(GMimeStream *stream) {
  GByteArray *arr = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
  if (!arr || arr->len == 0) return std::string();
  return std::string(reinterpret_cast<const char *>(arr->data), arr->len);
}

// The LF bytes are found with memchr: messages are long and LF is rare
// among their bytes.
bool everyLfHasCr(std::string_view s) {
  bool sawLf = false;
  const char *const begin = s.data();
  const char *const end = begin + s.size();
  for (const char *p = begin; p < end; ++p) {
    p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (!p) break;
    if (p == begin || p[-1] != '\r') return false;
    sawLf = true;
  }
  return sawLf;
}

// Every LF without a CR before it gets one.
std::string toCrLfEverywhere(std::string s) {
  std::size_t bare = 0;
  const char *const begin = s.data();
  const char *const end = begin + s.size();
  for (const char *p = begin; p < end; ++p) {
    p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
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
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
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

// GMime keeps header values as C strings, so a NUL byte inside a field of a
// part cuts the value there, line end included; written out again, that part
// would lose the empty line before its body. Such values are taken again from
// the input, without their NUL bytes.
void mendValuesCutAtNul(GMimeObject *node, std::string_view input) {
  if (!node) return;
  GMimeHeaderList *list = g_mime_object_get_header_list(node);
  const int n = list ? g_mime_header_list_get_count(list) : 0;
  for (int i = 0; i < n; ++i) {
    GMimeHeader *h = g_mime_header_list_get_header_at(list, i);
    const char *raw = g_mime_header_get_raw_value(h);
    const gint64 offset = g_mime_header_get_offset(h);
    if (!raw || offset < 0 || static_cast<std::size_t>(offset) >= input.size()) continue;
    const std::size_t rawLength = std::strlen(raw);
    if (rawLength > 0 && raw[rawLength - 1] == '\n') continue;
    // The field in the input: its first line and every folded line after it.
    const std::size_t start = static_cast<std::size_t>(offset);
    const std::size_t colon = input.find(':', start);
    if (colon == std::string_view::npos) continue;
    std::size_t end = start;
    do {
      const std::size_t lf = input.find('\n', end);
      end = lf == std::string_view::npos ? input.size() : lf + 1;
    } while (end < input.size() && (input[end] == ' ' || input[end] == '\t'));
    if (colon >= end) continue;
    const std::string_view value = input.substr(colon + 1, end - colon - 1);
    if (value.find('\0') == std::string_view::npos) continue;
    std::string mended;
    for (char c : value) {
      if (c != '\0') mended.push_back(c);
    }
    g_mime_header_set_raw_value(h, mended.c_str());
  }
  for (int i = 0; i < childCount(node); ++i) mendValuesCutAtNul(childAt(node, i), input);
}

}  // namespace

Document::Document() { ensureGmime(); }

Document::~Document() {
  m_root.reset();
  if (m_format) g_mime_format_options_free(m_format);
  if (m_bytes) g_byte_array_unref(m_bytes);
}

std::string_view Document::original() const {
  if (!m_bytes || m_bytes->len == 0) return std::string_view();
  return std::string_view(reinterpret_cast<const char *>(m_bytes->data), m_bytes->len);
}

GMimeFormatOptions *Document::formatOptions() const {
  if (!m_format) {
    auto *self = const_cast<Document *>(this);
    self->m_format = g_mime_format_options_new();
    // GMime writes its own lines with LF and content bytes as they are; the
    // input's CR LF style is restored afterwards (see restoreLineEnds).
    g_mime_format_options_set_newline_format(self->m_format, GMIME_NEWLINE_FORMAT_UNIX);
  }
  return m_format;
}

bool Document::load(std::string_view bytes) {
  m_root.reset();
  m_top.clear();
  m_separator.clear();
  m_topChanged = m_deepChanged = false;
  if (m_bytes) g_byte_array_unref(m_bytes);
  m_bytes = g_byte_array_sized_new(static_cast<guint>(bytes.size()));
  if (!bytes.empty()) {
    g_byte_array_append(m_bytes, reinterpret_cast<const guint8 *>(bytes.data()), static_cast<guint>(bytes.size()));
  }
  m_crlf = everyLfHasCr(bytes);
  if (m_format) {
    g_mime_format_options_free(m_format);
    m_format = nullptr;
  }
  if (bytes.empty()) return false;

  GRef<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(m_bytes));
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
  GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_persist_stream(parser.get(), TRUE);
  GMimeObject *obj = g_mime_parser_construct_part(parser.get(), nullptr);
  if (!obj) return false;
  gint64 headersEnd = g_mime_parser_get_headers_end(parser.get());
  m_root = GRef<GMimeObject>(obj);
  for (int i = 0; i < childCount(obj); ++i) mendValuesCutAtNul(childAt(obj, i), bytes);
  // A message that is all header (no empty line) has no recorded end.
  if (headersEnd < 0 || static_cast<std::size_t>(headersEnd) > bytes.size()) {
    headersEnd = static_cast<gint64>(bytes.size());
  }
  splitTopHeader(static_cast<std::size_t>(headersEnd));
  return true;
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
  for (const auto &f : m_top) out += f.raw;
  return out;
}

std::string Document::renderContent(GMimeObject *node) const {
  GRef<GMimeStream> out(g_mime_stream_mem_new());
  g_mime_object_write_content_to_stream(node, formatOptions(), out.get());
  return m_crlf ? toCrLfEverywhere(streamBytes(out.get())) : streamBytes(out.get());
}

std::string Document::render() const {
  std::string out;
  renderTo([&out](std::string_view piece) { out += piece; });
  return out;
}

std::string Document::renderNode(GMimeObject *node) const {
  if (node == m_root.get()) return render();
  GRef<GMimeStream> out(g_mime_stream_mem_new());
  g_mime_object_write_to_stream(node, formatOptions(), out.get());
  return m_crlf ? toCrLfEverywhere(streamBytes(out.get())) : streamBytes(out.get());
}

std::vector<Document::Field> Document::fields(GMimeObject *node) const {
  std::vector<Field> out;
  visitFields(node, [&](std::string_view name, std::string_view raw) {
    out.push_back({std::string(name), std::string(raw)});
    return true;
  });
  return out;
}

std::size_t Document::fieldCount(GMimeObject *node) const {
  std::size_t count = 0;
  visitFields(node, [&](std::string_view, std::string_view) {
    ++count;
    return true;
  });
  return count;
}

bool Document::fieldAt(GMimeObject *node, std::size_t index, std::string_view &name,
                       std::string_view &rawValue) const {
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

std::optional<std::string> Document::firstRawValue(GMimeObject *node, std::string_view name) const {
  std::optional<std::string> out;
  visitFields(node, [&](std::string_view n, std::string_view raw) {
    if (!equalsIgnoreCaseAscii(n, name)) return true;
    out.emplace(raw);
    return false;
  });
  return out;
}

bool Document::setHeader(GMimeObject *node, std::string_view name, std::string_view value) {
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
  const char *eolText = isRoot ? (m_topEolCrlf ? "\r\n" : "\n") : eol();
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
      if (!m_top.empty() && !m_top.back().raw.empty() && m_top.back().raw.back() != '\n') m_top.back().raw += eolText;
      m_top.push_back({std::string(name), formatted});
    }
    m_topChanged = true;
  } else {
    m_deepChanged = true;
  }
  // Keep GMime's view in step, with the exact bytes written above.
  const std::string nameStr(name);
  g_mime_object_set_header(node, nameStr.c_str(), encoded.c_str(), "utf-8");
  GMimeHeaderList *list = g_mime_object_get_header_list(node);
  if (GMimeHeader *h = list ? g_mime_header_list_get_header(list, nameStr.c_str()) : nullptr) {
    const std::string rawValue = formatted.substr(name.size() + 1);
    g_mime_header_set_raw_value(h, rawValue.c_str());
  }
  return true;
}

bool Document::removeHeader(GMimeObject *node, std::string_view name, bool all) {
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
  if (node != m_root.get() && gmimeRemoved) {
    removed = true;
    m_deepChanged = true;
  }
  return removed;
}

std::string Document::decodedContent(GMimeObject *node) const {
  if (!node || !GMIME_IS_PART(node)) return std::string();
  GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(node));
  if (!content) return std::string();
  GRef<GMimeStream> out(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(content, out.get());
  return streamBytes(out.get());
}

bool Document::setDecodedContent(GMimeObject *node, std::string_view bytes) {
  if (!node || !GMIME_IS_PART(node)) return false;
  GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GRef<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
  const GMimeContentEncoding enc = g_mime_part_get_content_encoding(GMIME_PART(node));
  g_mime_part_set_content(GMIME_PART(node), wrapper.get());
  if (enc != GMIME_CONTENT_ENCODING_DEFAULT) g_mime_part_set_content_encoding(GMIME_PART(node), enc);
  m_deepChanged = true;
  return true;
}

bool Document::setEncodedContent(GMimeObject *node, std::string_view encoding, std::string_view bytes) {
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
  return true;
}

bool isMultipart(GMimeObject *node) { return node && GMIME_IS_MULTIPART(node); }

int childCount(GMimeObject *node) {
  return isMultipart(node) ? g_mime_multipart_get_count(GMIME_MULTIPART(node)) : 0;
}

GMimeObject *childAt(GMimeObject *node, int index) {
  if (index < 0 || index >= childCount(node)) return nullptr;
  return g_mime_multipart_get_part(GMIME_MULTIPART(node), index);
}

std::string mimeType(GMimeObject *node) {
  if (!node) return std::string();
  GMimeContentType *ct = g_mime_object_get_content_type(node);
  if (!ct) return "text/plain";
  const char *type = g_mime_content_type_get_media_type(ct);
  const char *sub = g_mime_content_type_get_media_subtype(ct);
  if (!type || !sub) return "text/plain";
  return toLowerAscii(std::string(type) + "/" + sub);
}

std::string contentTypeParameter(GMimeObject *node, std::string_view name) {
  if (!node) return std::string();
  GMimeContentType *ct = g_mime_object_get_content_type(node);
  if (!ct) return std::string();
  const std::string n(name);
  const char *v = g_mime_content_type_get_parameter(ct, n.c_str());
  return v ? std::string(v) : std::string();
}

std::string transferEncoding(const Document &doc, GMimeObject *node) {
  auto raw = doc.firstRawValue(node, "Content-Transfer-Encoding");
  if (!raw) return std::string();
  return headerMainValue(*raw);
}

}  // namespace mimekit::detail
