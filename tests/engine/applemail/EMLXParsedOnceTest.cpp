// An .emlx item's e-mail takes over the message parsed for the repair; every
// item made from the library fixtures, the messages of the MIME layer's table
// and partial messages describes, renders and reads exactly as when the
// e-mail was parsed again from the repaired message's rendering.
#include "engine/applemail/AppleMailLayout.h"
#include "engine/applemail/EMLXEmailAsset.h"
#include "engine/applemail/EmlxFile.h"
#include "engine/applemail/PartialMessage.h"
#include "engine/mailrepair/MailRepair.h"
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "tests/platform/mimekit/EmailReadings.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/TempDir.h"
#include "util/NameUtils.h"
#include "util/Utf8.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <sstream>

namespace QuorvelMIMEEngineCommon {
namespace {

namespace fs = boost::filesystem;
using namespace brindlemark::testsupport;

// The item as it was made while the e-mail parsed the rendering of the
// repaired and completed entity again.
struct ParsedTwice {
    // Stays empty unless the second parse succeeds, though the uncached warning can still be
    // appended to it.
    std::wstring description;
    std::wstring name;
    bool isRead = false;
    bool uncached = false;
    // Null exactly when the file gave no message bytes; the test reads that as an item without
    // content.
    std::shared_ptr<CkEmail> email;
};

// Builds the expected item on its own: it reads the file, repairs the headers, completes the
// parts, renders the entity and parses that text into a fresh e-mail.
ParsedTwice parsedTwice(const std::string& path) {
    ParsedTwice item;
    EmlxFileContents contents = readEmlxFile(path);
    // An unopened or oversized file returns every field at its default, so isRead also stays
    // false.
    if (!contents.opened || contents.tooLarge) return item;
    item.isRead = contents.isRead;
    // isRead is set before this check, so a file with an empty message still reports its read
    // flag.
    if (contents.message.empty()) return item;
    CkMime entity;
    entity.put_Utf8(true);
    item.email = std::make_shared<CkEmail>();
    item.email->put_Utf8(true);
    if (entity.LoadMimeBytes(contents.message.data(), contents.message.size())) {
        // Headers are repaired before parts are loaded, so part completion works on the repaired
        // entity.
        repairMimeHeaders(entity);
        std::vector<int32_t> partPath;
        const fs::path p(path);
        // An empty partPath starts the walk at the root entity, and the base name and parent
        // folder are where the part files are looked up.
        item.uncached = loadEmlxParts(entity, partPath, applemail::emlxBaseName(p), p.parent_path());
    } else {
        // When the bytes fail to load as MIME, uncached comes only from the raw message's markers,
        // and the still-empty entity is rendered below anyway.
        item.uncached = marksUncompletedParts(contents.message);
    }
    CkString mime;
    entity.GetMime(mime);
    if (item.email->SetFromMimeText(mime)) {
        CkString from, subject, date;
        item.email->get_From(from);
        item.email->get_Subject(subject);
        item.email->get_EmailDateStr(date);
        item.description = L"From : " + utf8ToWide(from.view()) + L"\r\nDate : " + utf8ToWide(date.view()) +
                           L"\r\nSubject : " + utf8ToWide(subject.view());
        item.name = sanitizeItemName(utf8ToWide(subject.view()));
    }
    // The warning is appended even when the parse failed, so an uncached item's description can
    // consist of this line alone.
    if (item.uncached) item.description += L"\r\n(Warning: This email has one or more Attachments uncached)\uFEFF";
    return item;
}

class EMLXParsedOnceTest : public TempDirTest {};

// Three libraries, the MIME table's messages and four partial messages go under one temporary
// root, and then every .emlx file found there is compared.
TEST_F(EMLXParsedOnceTest, EveryItemDescribesRendersAndReadsAsWhenParsedTwice) {
    const fs::path root = tmp.path();
    buildOlderLibrary(root / "older");
    buildV2Library(root / "v2");
    buildV2Library(root / "v10", "V10");
    const fs::path messages = root / "table" / "INBOX.mbox" / "Messages";
    // Ids run on through the table and partial messages, so names in the shared Messages folder
    // never collide.
    int id = 1;
    for (const auto& message : mimekit_test::takeOverMessages()) {
        writeEmlx(messages, std::to_string(id++), message.bytes);
    }
    // Partial messages: completed from .emlxpart files or Attachments/, or not at all.
    const std::string attachment = "PK\x03\x04 zipped bytes \xff\x00 end";
    // Part "2" is completed from a separate part file.
    writePartialEmlx(messages, std::to_string(id++),
                     mixedMessage("partial, emlxpart", "text", "a.zip", base64Lines(attachment), true),
                     {{"2", base64Lines(attachment)}});
    const std::string fromAttachments = std::to_string(id++);
    writePartialEmlx(messages, fromAttachments,
                     mixedMessage("partial, Attachments", "text", "a.zip", base64Lines(attachment), true));
    // The same attachment is supplied through the Attachments folder instead, again for part "2".
    writeAttachmentFile(messages, fromAttachments, "2", "a.zip", attachment);
    // No completion source is written, so this item is expected to stay uncached.
    writePartialEmlx(messages, std::to_string(id++),
                     mixedMessage("partial, missing", "text", "a.zip", base64Lines(attachment), true));
    writePartialEmlx(messages, std::to_string(id++),
                     "From: Ann ann@example.com\r\nSubject: partial, bad From\r\nContent-Type: text/plain\r\n"
                     "X-Apple-Content-Length: 5\r\n\r\n",
                     {{"", "hello"}});

    int items = 0;
    // Walks the whole root, so files from every library and the table are checked, while
    // directories and other extensions are skipped.
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        const std::string path = it->path().string();
        if (!fs::is_regular_file(it->status()) || it->path().extension() != ".emlx") continue;
        SCOPED_TRACE(path);
        ++items;
        const ParsedTwice expected = parsedTwice(path);
        const std::shared_ptr<EMLXEmailAsset> item = EMLXEmailAsset::fromFile(path);
        EXPECT_EQ(item->name(), expected.name);
        EXPECT_EQ(item->isRead(), expected.isRead);
        EXPECT_EQ(item->attachmentsUncached(), expected.uncached);
        // ASSERT ends the whole test on a mismatch, because the later comparisons dereference
        // expected.email.
        ASSERT_EQ(item->hasContent(), static_cast<bool>(expected.email));
        if (!expected.email) {
            // A file without a message is named with why (EMLXEmailAssetTest has each reason).
            const std::string description = wideToUtf8(item->description());
            // rfind from position 0 returns 0 only when the description starts with the prefix.
            EXPECT_EQ(description.rfind("Skipped : ", 0), 0u) << description;
            EXPECT_TRUE(description.ends_with(": " + path)) << description;
            continue;
        }
        EXPECT_EQ(wideToUtf8(item->description()), wideToUtf8(expected.description));
        std::ostringstream written;
        // The written MIME must match the second parse's binary rendering byte for byte.
        EXPECT_TRUE(item->writeMime(written));
        CkByteData bytes;
        expected.email->GetMimeBinary(bytes);
        EXPECT_EQ(written.str(), std::string(bytes.view()));
        EXPECT_EQ(mimekit_test::emailReadings(*item->email()), mimekit_test::emailReadings(*expected.email));
    }
    // A lower bound, not an exact count; it keeps the loop from passing trivially when few files
    // are found.
    EXPECT_GE(items, 40);
}

}  // namespace
}  // namespace QuorvelMIMEEngineCommon
