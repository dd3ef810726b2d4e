#include "platform/mimekit/CkMime.h"

#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkString.h"
#include "platform/mimekit/detail/Document.h"
#include "platform/mimekit/detail/Entity.h"
#include "platform/mimekit/detail/MimeImpl.h"
#include "platform/mimekit/detail/Text.h"

#include <cstring>

CkMime::CkMime() : m_impl(std::make_unique<Impl>()) {}
CkMime::~CkMime() = default;

void CkMime::put_Utf8(bool utf8) { m_impl->utf8 = utf8; }
bool CkMime::get_Utf8() const { return m_impl->utf8; }

bool CkMime::LoadMime(const char* mimeText) {
    return m_impl->load(mimeText ? std::string_view(mimeText) : std::string_view());
}
bool CkMime::LoadMime(const CkString& mimeText) { return m_impl->load(mimeText.view()); }
bool CkMime::LoadMimeBytes(const CkByteData& bytes) { return m_impl->load(bytes.view()); }
bool CkMime::LoadMimeBytes(const void* data, std::size_t size) {
    return m_impl->load(data ? std::string_view(static_cast<const char*>(data), size) : std::string_view());
}

// The whole message goes into out piece by piece (no copy of it in between);
// a sub-part is rendered first.
bool CkMime::GetMime(CkString& out) const {
    out.clear();
    if (m_impl->node) {
        const std::string s = m_impl->doc->renderNode(m_impl->node.get());
        out.appendN(s.data(), s.size());
    } else {
        m_impl->doc->renderTo([&out](std::string_view piece) { out.appendN(piece.data(), piece.size()); });
    }
    return true;
}

bool CkMime::GetMimeBytes(CkByteData& out) const {
    out.clear();
    if (m_impl->node) {
        const std::string s = m_impl->doc->renderNode(m_impl->node.get());
        out.append2(s.data(), s.size());
    } else {
        m_impl->doc->renderTo([&out](std::string_view piece) { out.append2(piece.data(), piece.size()); });
    }
    return true;
}

int CkMime::get_NumParts() const { return mimekit::detail::childCount(m_impl->target()); }

std::unique_ptr<CkMime> CkMime::GetPart(int index) {
    GMimeObject* child = mimekit::detail::childAt(m_impl->target(), index);
    if (!child) return nullptr;
    auto part = std::make_unique<CkMime>();
    part->m_impl->doc = m_impl->doc;
    part->m_impl->node = mimekit::detail::GRef<GMimeObject>::share(child);
    part->m_impl->utf8 = m_impl->utf8;
    return part;
}

bool CkMime::GetHeaderField(const char* name, CkString& out) const {
    out.clear();
    if (!name) return false;
    auto raw = m_impl->doc->firstRawValue(m_impl->target(), name);
    if (!raw) return false;
    const std::string v = mimekit::detail::decodeHeaderValue(*raw);
    out.appendN(v.data(), v.size());
    return true;
}

int CkMime::get_NumHeaderFields() const { return static_cast<int>(m_impl->doc->fieldCount(m_impl->target())); }

bool CkMime::GetHeaderFieldName(int index, CkString& out) const {
    out.clear();
    std::string_view name, raw;
    if (index < 0 || !m_impl->doc->fieldAt(m_impl->target(), static_cast<std::size_t>(index), name, raw)) return false;
    out.appendN(name.data(), name.size());
    return true;
}

bool CkMime::GetHeaderFieldValue(int index, CkString& out) const {
    out.clear();
    std::string_view name, raw;
    if (index < 0 || !m_impl->doc->fieldAt(m_impl->target(), static_cast<std::size_t>(index), name, raw)) return false;
    const std::string v = mimekit::detail::lenientUtf8(mimekit::detail::trimWhite(mimekit::detail::unfold(raw)));
    out.appendN(v.data(), v.size());
    return true;
}

bool CkMime::SetHeaderField(const char* name, const char* value) {
    if (!name || !m_impl->doc->loaded()) return false;
    return m_impl->doc->setHeader(m_impl->target(), name, value ? value : "");
}

bool CkMime::RemoveHeaderField(const char* name, bool allOccurrences) {
    if (!name || !m_impl->doc->loaded()) return false;
    return m_impl->doc->removeHeader(m_impl->target(), name, allOccurrences);
}

void CkMime::get_Encoding(CkString& out) const {
    out.clear();
    if (!m_impl->doc->loaded()) return;
    const std::string e = mimekit::detail::transferEncoding(*m_impl->doc, m_impl->target());
    out.appendN(e.data(), e.size());
}

void CkMime::get_ContentType(CkString& out) const {
    out.clear();
    if (!m_impl->doc->loaded()) return;
    const std::string t = mimekit::detail::mimeType(m_impl->target());
    out.appendN(t.data(), t.size());
}

void CkMime::get_Filename(CkString& out) const {
    out.clear();
    if (!m_impl->doc->loaded()) return;
    const std::string name = mimekit::detail::fileName(*m_impl->doc, m_impl->target());
    out.appendN(name.data(), name.size());
}

bool CkMime::IsMultipartRelated() const {
    return m_impl->doc->loaded() && mimekit::detail::mimeType(m_impl->target()) == "multipart/related";
}

bool CkMime::IsAttachment() const {
    return m_impl->doc->loaded() && mimekit::detail::isAttachmentEntity(*m_impl->doc, m_impl->target());
}

bool CkMime::GetEntireBody(CkString& out) const {
    out.clear();
    if (!m_impl->doc->loaded()) return false;
    GMimeObject* n = m_impl->target();
    std::string body;
    if (mimekit::detail::isMultipart(n)) {
        const std::string whole = m_impl->doc->renderNode(n);
        std::size_t p = whole.find("\n\n");
        std::size_t q = whole.find("\r\n\r\n");
        if (q != std::string::npos && (p == std::string::npos || q < p)) {
            body = whole.substr(q + 4);
        } else if (p != std::string::npos) {
            body = whole.substr(p + 2);
        }
    } else {
        body = m_impl->doc->decodedContent(n);
    }
    out.appendN(body.data(), body.size());
    return true;
}

bool CkMime::SetBody(const char* text) {
    if (!m_impl->doc->loaded()) return false;
    return m_impl->doc->setDecodedContent(m_impl->target(), text ? std::string_view(text) : std::string_view());
}

bool CkMime::SetBody(const CkString& text) {
    if (!m_impl->doc->loaded()) return false;
    return m_impl->doc->setDecodedContent(m_impl->target(), text.view());
}

bool CkMime::SetBodyFromEncoded(const char* encoding, const char* encodedBody) {
    if (!m_impl->doc->loaded()) return false;
    return m_impl->doc->setEncodedContent(m_impl->target(), encoding ? encoding : "",
                                          encodedBody ? std::string_view(encodedBody) : std::string_view());
}

bool CkMime::SetBodyFromEncoded(const char* encoding, const CkString& encodedBody) {
    if (!m_impl->doc->loaded()) return false;
    return m_impl->doc->setEncodedContent(m_impl->target(), encoding ? encoding : "", encodedBody.view());
}
