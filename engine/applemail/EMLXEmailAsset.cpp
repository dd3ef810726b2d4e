#include "engine/applemail/EMLXEmailAsset.h"

#include "engine/applemail/AppleMailLayout.h"
#include "engine/applemail/PartialMessage.h"
#include "engine/mailrepair/MailRepair.h"
#include "engine/mbox/MboxFormat.h"
#include "engine/model/PstMessageConversion.h"
#include "util/NameUtils.h"
#include "util/Utf8.h"
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkDateTime.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"

#include <boost/filesystem/operations.hpp>

#include <cstdint>
#include <ctime>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;

namespace {

const wchar_t kSkippedTooLarge[] = L"Skipped : EMLX file size is exceptionally large: ";
const wchar_t kSkippedCountLine[] = L"Skipped : EMLX file has no byte count (its first line is longer than ";
const wchar_t kSkippedGone[] = L"Skipped : EMLX file is no longer there: ";
const wchar_t kSkippedEmpty[] = L"Skipped : EMLX file is empty: ";
const wchar_t kSkippedNoNumber[] = L"Skipped : EMLX file has no byte count (its first line holds no number): ";
const wchar_t kUncachedWarning[] = L"\r\n(Warning: This email has one or more Attachments uncached)";

std::wstring kitText(const CkString& text) { return utf8ToWide(text.view()); }

// The description of a file that was read to its end and gave no message
// byte, without the path that follows it: why the file holds no message.
std::wstring noMessageText(const EmlxFileContents& contents) {
    if (contents.empty) return kSkippedEmpty;
    if (!contents.countGiven) return kSkippedNoNumber;
    if (contents.byteCount <= 0) {
        return L"Skipped : EMLX file has no message (its byte count is " + std::to_wstring(contents.byteCount) + L"): ";
    }
    return L"Skipped : EMLX file has no message (it ends after its byte count of " +
           std::to_wstring(contents.byteCount) + L"): ";
}

// Why a file that ends before its message does is named: the bytes of its
// message it holds, and the count its first line gives.
std::string cutShortReason(const EmlxFileContents& contents) {
    return "EMLX file holds " + std::to_string(contents.message.size()) + " bytes of its message, fewer than the " +
           std::to_string(contents.byteCount) + " its byte count says";
}

}  // namespace

EMLXEmailAsset::EMLXEmailAsset() = default;
EMLXEmailAsset::~EMLXEmailAsset() = default;

std::shared_ptr<EMLXEmailAsset> EMLXEmailAsset::fromFile(const std::string& path) {
    auto item = std::make_shared<EMLXEmailAsset>();
    EmlxFileContents contents = readEmlxFile(path);
    // An item without a message names its file and why in its description,
    // which the copy writes to the detailed log above its error line. A file
    // that exists but could not be opened or read is named, with the
    // system's reason, as an unreadable path instead, and only there.
    if (!contents.failure.empty()) {
        item->m_unreadable.push_back({{path, contents.failure}, false});
        return item;
    }
    if (!contents.opened) {
        // Listed, but gone before it was read (removed, or replaced by a link to nowhere).
        item->m_description = kSkippedGone + pathToWide(fs::path(path));
        return item;
    }
    if (contents.countLineTooLong) {
        item->m_description =
            kSkippedCountLine + std::to_wstring(kEmlxCountLineMax) + L" bytes): " + pathToWide(fs::path(path));
        return item;
    }
    if (contents.tooLarge) {
        item->m_description = kSkippedTooLarge + pathToWide(fs::path(path));
        return item;
    }
    item->m_isRead = contents.isRead;
    if (contents.message.empty()) {
        item->m_description = noMessageText(contents) + pathToWide(fs::path(path));
        return item;
    }
    // A file that ends before its message does (as a copy that stopped
    // leaves it) gives the message it holds; the file is named with the item
    // as one that could not be read whole, with both sizes, and the copy ends
    // completed with errors. A count smaller than what follows it is no fault:
    // the property list follows the message.
    if (contents.message.size() < static_cast<std::size_t>(contents.byteCount)) {
        item->m_unreadable.push_back({{path, cutShortReason(contents)}, false});
    }

    CkMime entity;
    entity.put_Utf8(true);
    item->m_email = std::make_shared<CkEmail>();
    item->m_email->put_Utf8(true);

    const bool loaded = entity.LoadMimeBytes(contents.message.data(), contents.message.size());
    if (loaded) {
        std::string().swap(contents.message);
        repairMimeHeaders(entity);
        std::vector<int32_t> partPath;
        const fs::path p(path);
        item->m_attachmentsUncached =
            loadEmlxParts(entity, partPath, applemail::emlxBaseName(p), p.parent_path(), &item->m_unreadable);
    } else {
        // Parts of a message the kit cannot take cannot be completed either.
        item->m_attachmentsUncached = marksUncompletedParts(contents.message);
        std::string().swap(contents.message);
    }

    // The e-mail takes over the message parsed above where it reads the same
    // as one parsed from the entity's rendering, and parses that rendering
    // otherwise. A message the kit cannot take keeps its raw bytes, and the
    // e-mail renders them as they are.
    if (item->m_email->SetFromMimeObject(std::move(entity))) {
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
    // The separator carries the message's own date, whatever its year (1970
    // and dates outside the 32-bit count included); an undated message gets
    // the time of the export.
    std::int64_t t = static_cast<std::int64_t>(std::time(nullptr));
    if (const std::unique_ptr<CkDateTime> dt = m_email->GetDt(); dt && dt->hasDate()) t = dt->GetAsUnixTime64(true);
    return writeMboxEntryForMime(out, t, bytes.view());
}

bool EMLXEmailAsset::convertToPstMessage(pst::pst_file* file, std::shared_ptr<pst::message> message) {
    if (!m_email) return false;
    const PstMessageConversion conversion = pstMessageConversion();
    if (!conversion) return false;
    // The read flag goes into the message whatever the converter returns.
    return conversion(file, *m_email, message, m_isRead) == 0;
}

}  // namespace QuorvelMIMEEngineCommon
