#include "platform/mimekit/CkEmail.h"

#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkDateTime.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "platform/mimekit/MailDate.h"
#include "platform/mimekit/detail/Address.h"
#include "platform/mimekit/detail/Document.h"
#include "platform/mimekit/detail/Entity.h"
#include "platform/mimekit/detail/MimeImpl.h"
#include "platform/mimekit/detail/Text.h"

#include <optional>

using mimekit::detail::Document;
using mimekit::detail::Mailbox;

struct CkEmail::Impl {
    std::shared_ptr<Document> doc = std::make_shared<Document>();
    mimekit::detail::PartsIndex parts;
    std::vector<Mailbox> from, to, cc, bcc;
    std::optional<mimekit::ParsedDate> date;
    bool utf8 = false;

    std::vector<Mailbox> addresses(const char* name) const {
        std::vector<Mailbox> out;
        doc->visitFields(doc->root(), [&](std::string_view fieldName, std::string_view raw) {
            if (mimekit::detail::equalsIgnoreCaseAscii(fieldName, name)) {
                auto list = mimekit::detail::parseAddressList(raw);
                out.insert(out.end(), list.begin(), list.end());
            }
            return true;
        });
        return out;
    }

    bool load(std::string_view bytes) {
        auto next = std::make_shared<Document>();
        next->load(bytes);
        return adopt(std::move(next));
    }

    // Reads the header fields and sorts the parts of a document.
    bool adopt(std::shared_ptr<Document> next) {
        doc = std::move(next);
        parts = {};
        from.clear();
        to.clear();
        cc.clear();
        bcc.clear();
        date.reset();
        if (!doc->loaded()) return false;
        parts = mimekit::detail::classifyParts(*doc);
        from = addresses("From");
        to = addresses("To");
        cc = addresses("Cc");
        bcc = addresses("Bcc");
        if (auto raw = doc->firstRawValue(doc->root(), "Date")) {
            date = mimekit::parseRfc5322Date(mimekit::detail::decodeHeaderValue(*raw));
        }
        return true;
    }
};

namespace {

void put(CkString& out, std::string_view s) {
    out.clear();
    out.appendN(s.data(), s.size());
}

bool mailboxField(const std::vector<Mailbox>& list, int index, bool name, CkString& out) {
    out.clear();
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return false;
    const Mailbox& m = list[static_cast<std::size_t>(index)];
    put(out, name ? m.name : m.address);
    return true;
}

GMimeObject* nodeAt(const std::vector<GMimeObject*>& list, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
    return list[static_cast<std::size_t>(index)];
}

std::string contentId(const Document& doc, GMimeObject* node) {
    std::string id = mimekit::detail::headerText(doc, node, "Content-ID");
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
    return id;
}

bool textOf(const Document& doc, GMimeObject* node, CkString& out, std::string value) {
    out.clear();
    if (!node) return false;
    put(out, value);
    (void)doc;
    return !value.empty();
}

}  // namespace

CkEmail::CkEmail() : m_impl(std::make_unique<Impl>()) {}
CkEmail::~CkEmail() = default;

void CkEmail::put_Utf8(bool utf8) { m_impl->utf8 = utf8; }
bool CkEmail::get_Utf8() const { return m_impl->utf8; }

bool CkEmail::SetFromMimeText(const char* mimeText) {
    return m_impl->load(mimeText ? std::string_view(mimeText) : std::string_view());
}
bool CkEmail::SetFromMimeText(const CkString& mimeText) { return m_impl->load(mimeText.view()); }
bool CkEmail::SetFromMimeText(const char* mimeText, std::size_t size) {
    return m_impl->load(mimeText ? std::string_view(mimeText, size) : std::string_view());
}
bool CkEmail::SetFromMimeBytes(const CkByteData& bytes) { return m_impl->load(bytes.view()); }

bool CkEmail::SetFromMimeObject(CkMime&& entity) {
    CkMime::Impl& source = *entity.m_impl;
    std::shared_ptr<Document> doc = std::move(source.doc);
    const mimekit::detail::GRef<GMimeObject> node = source.node;
    source.doc = std::make_shared<Document>();
    source.node.reset();
    // Taken over only as the last handle on a whole message, so that no other
    // handle changes it under the e-mail afterwards.
    if (!node && doc.use_count() == 1 && doc->readsAsItsRendering()) return m_impl->adopt(std::move(doc));
    std::string text;
    if (node) {
        text = doc->renderNode(node.get());
    } else {
        doc->renderTo([&text](std::string_view piece) { text.append(piece); });
    }
    return m_impl->load(text);
}

bool CkEmail::GetMimeBinary(CkByteData& out) const {
    out.clear();
    m_impl->doc->renderTo([&out](std::string_view piece) { out.append2(piece.data(), piece.size()); });
    return true;
}

void CkEmail::get_Header(CkString& out) const {
    out.clear();
    if (!m_impl->doc->loaded()) return;
    put(out, mimekit::detail::lenientUtf8(m_impl->doc->topHeaderBlock()));
}

bool CkEmail::GetHeaderField(const char* name, CkString& out) const {
    out.clear();
    if (!name || !m_impl->doc->loaded()) return false;
    auto raw = m_impl->doc->firstRawValue(m_impl->doc->root(), name);
    if (!raw) return false;
    put(out, mimekit::detail::decodeHeaderValue(*raw));
    return true;
}

void CkEmail::get_Subject(CkString& out) const {
    out.clear();
    if (!m_impl->doc->loaded()) return;
    put(out, mimekit::detail::headerText(*m_impl->doc, m_impl->doc->root(), "Subject"));
}

void CkEmail::get_From(CkString& out) const {
    out.clear();
    if (m_impl->from.empty()) return;
    const Mailbox& m = m_impl->from.front();
    if (m.name.empty()) {
        put(out, m.address);
    } else if (m.address.empty()) {
        put(out, "\"" + m.name + "\"");
    } else {
        put(out, "\"" + m.name + "\" <" + m.address + ">");
    }
}

void CkEmail::get_FromName(CkString& out) const { mailboxField(m_impl->from, 0, true, out); }
void CkEmail::get_FromAddress(CkString& out) const { mailboxField(m_impl->from, 0, false, out); }

void CkEmail::get_EmailDateStr(CkString& out) const {
    out.clear();
    if (!m_impl->date) return;
    put(out, mimekit::formatRfc822(m_impl->date->unixTime, 0, "GMT"));
}

std::unique_ptr<CkDateTime> CkEmail::GetDt() const {
    auto dt = std::make_unique<CkDateTime>();
    if (m_impl->date) dt->SetFromUnixTime(false, m_impl->date->unixTime);
    return dt;
}

int CkEmail::get_NumTo() const { return static_cast<int>(m_impl->to.size()); }
int CkEmail::get_NumCC() const { return static_cast<int>(m_impl->cc.size()); }
int CkEmail::get_NumBcc() const { return static_cast<int>(m_impl->bcc.size()); }
bool CkEmail::GetToName(int i, CkString& out) const { return mailboxField(m_impl->to, i, true, out); }
bool CkEmail::GetToAddress(int i, CkString& out) const { return mailboxField(m_impl->to, i, false, out); }
bool CkEmail::GetCCName(int i, CkString& out) const { return mailboxField(m_impl->cc, i, true, out); }
bool CkEmail::GetCCAddress(int i, CkString& out) const { return mailboxField(m_impl->cc, i, false, out); }
bool CkEmail::GetBccName(int i, CkString& out) const { return mailboxField(m_impl->bcc, i, true, out); }
bool CkEmail::GetBccAddress(int i, CkString& out) const { return mailboxField(m_impl->bcc, i, false, out); }

bool CkEmail::GetPlainTextBody(CkString& out) const {
    out.clear();
    if (!m_impl->parts.plainBody) return false;
    put(out, mimekit::detail::decodedText(*m_impl->doc, m_impl->parts.plainBody));
    return true;
}

bool CkEmail::GetHtmlBody(CkString& out) const {
    out.clear();
    if (!m_impl->parts.htmlBody) return false;
    put(out, mimekit::detail::decodedText(*m_impl->doc, m_impl->parts.htmlBody));
    return true;
}

int CkEmail::get_NumRelatedItems() const { return static_cast<int>(m_impl->parts.related.size()); }

bool CkEmail::GetRelatedContentID(int i, CkString& out) const {
    GMimeObject* n = nodeAt(m_impl->parts.related, i);
    return textOf(*m_impl->doc, n, out, n ? contentId(*m_impl->doc, n) : std::string());
}

bool CkEmail::GetRelatedContentLocation(int i, CkString& out) const {
    GMimeObject* n = nodeAt(m_impl->parts.related, i);
    return textOf(*m_impl->doc, n, out,
                  n ? mimekit::detail::headerText(*m_impl->doc, n, "Content-Location") : std::string());
}

bool CkEmail::GetRelatedContentType(int i, CkString& out) const {
    GMimeObject* n = nodeAt(m_impl->parts.related, i);
    return textOf(*m_impl->doc, n, out, n ? mimekit::detail::mimeType(n) : std::string());
}

bool CkEmail::GetRelatedFilename(int i, CkString& out) const {
    GMimeObject* n = nodeAt(m_impl->parts.related, i);
    return textOf(*m_impl->doc, n, out, n ? mimekit::detail::fileName(*m_impl->doc, n) : std::string());
}

bool CkEmail::GetRelatedData(int i, CkByteData& out) const {
    out.clear();
    GMimeObject* n = nodeAt(m_impl->parts.related, i);
    if (!n) return false;
    const std::string data = m_impl->doc->decodedContent(n);
    out.append2(data.data(), data.size());
    return true;
}

int CkEmail::get_NumAttachments() const { return static_cast<int>(m_impl->parts.attachments.size()); }

bool CkEmail::GetAttachmentContentID(int i, CkString& out) const {
    GMimeObject* n = nodeAt(m_impl->parts.attachments, i);
    return textOf(*m_impl->doc, n, out, n ? contentId(*m_impl->doc, n) : std::string());
}

bool CkEmail::GetAttachmentFilename(int i, CkString& out) const {
    GMimeObject* n = nodeAt(m_impl->parts.attachments, i);
    return textOf(*m_impl->doc, n, out, n ? mimekit::detail::fileName(*m_impl->doc, n) : std::string());
}

bool CkEmail::GetAttachmentContentType(int i, CkString& out) const {
    GMimeObject* n = nodeAt(m_impl->parts.attachments, i);
    return textOf(*m_impl->doc, n, out, n ? mimekit::detail::mimeType(n) : std::string());
}

bool CkEmail::GetAttachmentData(int i, CkByteData& out) const {
    out.clear();
    GMimeObject* n = nodeAt(m_impl->parts.attachments, i);
    if (!n) return false;
    const std::string data = m_impl->doc->decodedContent(n);
    out.append2(data.data(), data.size());
    return true;
}

int CkEmail::get_NumAttachedMessages() const { return static_cast<int>(m_impl->parts.attachedMessages.size()); }

std::unique_ptr<CkEmail> CkEmail::GetAttachedMessage(int i) const {
    GMimeObject* n = nodeAt(m_impl->parts.attachedMessages, i);
    if (!n) return nullptr;
    const std::string inner = m_impl->doc->decodedContent(n);
    auto email = std::make_unique<CkEmail>();
    email->put_Utf8(m_impl->utf8);
    if (!email->m_impl->load(inner)) return nullptr;
    return email;
}

bool CkEmail::GetHeaderFieldUndecoded(const char* name, CkString& out) const {
    out.clear();
    if (!name || !m_impl->doc->loaded()) return false;
    auto raw = m_impl->doc->firstRawValue(m_impl->doc->root(), name);
    if (!raw) return false;
    put(out, mimekit::detail::lenientUtf8(mimekit::detail::trimWhite(mimekit::detail::unfold(*raw))));
    return true;
}

bool CkEmail::GetAttachedMessageBytes(int i, CkByteData& out) const {
    out.clear();
    GMimeObject* n = nodeAt(m_impl->parts.attachedMessages, i);
    if (!n) return false;
    const std::string inner = m_impl->doc->decodedContent(n);
    out.append2(inner.data(), inner.size());
    return true;
}
