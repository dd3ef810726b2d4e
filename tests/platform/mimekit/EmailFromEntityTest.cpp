// CkEmail::SetFromMimeObject against SetFromMimeText of the entity's
// rendering: for every message and every kind of change made to the entity
// first, both e-mails read and render the same.
#include "engine/mailrepair/MailRepair.h"
#include "platform/mimekit/CkEmail.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/CkString.h"
#include "tests/platform/mimekit/EmailReadings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using mimekit_test::emailReadings;

struct Change {
    const char* name;
    std::function<void(CkMime&)> apply;
};

const Change kChanges[] = {
    {"nothing", [](CkMime&) {}},
    {"the repair", [](CkMime& m) { QuorvelMIMEEngineCommon::repairMimeHeaders(m); }},
    {"the repair, twice",
     [](CkMime& m) {
         QuorvelMIMEEngineCommon::repairMimeHeaders(m);
         QuorvelMIMEEngineCommon::repairMimeHeaders(m);
     }},
    {"a top field added and one removed",
     [](CkMime& m) {
         m.SetHeaderField("X-Note", "caf\xc3\xa9 au lait");
         m.RemoveHeaderField("To", true);
     }},
    {"the top Content-Type set", [](CkMime& m) { m.SetHeaderField("Content-Type", "multipart/mixed; boundary=o"); }},
    {"the top Content-Transfer-Encoding set",
     [](CkMime& m) { m.SetHeaderField("Content-Transfer-Encoding", "base64"); }},
    {"the top MIME-Version removed", [](CkMime& m) { m.RemoveHeaderField("MIME-Version", true); }},
    {"a part's body set",
     [](CkMime& m) {
         if (auto part = m.GetPart(0)) part->SetBody("a new body\nof two lines\n");
     }},
    {"a part's field set",
     [](CkMime& m) {
         if (auto part = m.GetPart(m.get_NumParts() - 1)) part->SetHeaderField("Content-Disposition", "attachment");
     }},
    {"every part rendered (reading only)",
     [](CkMime& m) {
         CkString text;
         for (int i = 0; i < m.get_NumParts(); ++i) {
             if (auto part = m.GetPart(i)) {
                 part->GetMime(text);
                 part->GetEntireBody(text);
             }
         }
     }},
};

TEST(EmailFromEntity, TakingOverAnEntityReadsAndRendersAsParsingItsRendering) {
    for (const auto& message : mimekit_test::takeOverMessages()) {
        for (const Change& change : kChanges) {
            SCOPED_TRACE(std::string(message.name) + ", changed by " + change.name);
            CkMime reference;
            reference.put_Utf8(true);
            CkMime entity;
            entity.put_Utf8(true);
            const bool loaded = reference.LoadMimeBytes(message.bytes.data(), message.bytes.size());
            EXPECT_EQ(entity.LoadMimeBytes(message.bytes.data(), message.bytes.size()), loaded);
            if (loaded) {
                change.apply(reference);
                change.apply(entity);
            }
            CkString rendering;
            reference.GetMime(rendering);
            CkEmail parsed;
            parsed.put_Utf8(true);
            const bool parsedOk = parsed.SetFromMimeText(rendering);

            CkEmail taken;
            taken.put_Utf8(true);
            EXPECT_EQ(taken.SetFromMimeObject(std::move(entity)), parsedOk);
            EXPECT_EQ(emailReadings(taken), emailReadings(parsed));

            // The entity is left as newly made.
            CkString left;
            entity.GetMime(left);
            EXPECT_TRUE(left.view().empty());
            EXPECT_EQ(entity.get_NumParts(), 0);
            EXPECT_EQ(entity.get_NumHeaderFields(), 0);
        }
    }
}

TEST(EmailFromEntity, ASubPartOrASharedMessageIsParsedFromItsRendering) {
    for (const auto& message : mimekit_test::takeOverMessages()) {
        SCOPED_TRACE(message.name);
        CkMime entity;
        entity.put_Utf8(true);
        if (!entity.LoadMimeBytes(message.bytes.data(), message.bytes.size()) || entity.get_NumParts() == 0) continue;
        QuorvelMIMEEngineCommon::repairMimeHeaders(entity);

        // A sub-part: the e-mail of the part alone.
        std::unique_ptr<CkMime> part = entity.GetPart(entity.get_NumParts() - 1);
        ASSERT_TRUE(part);
        CkString partText;
        part->GetMime(partText);
        CkEmail parsedPart;
        const bool partOk = parsedPart.SetFromMimeText(partText);
        CkEmail takenPart;
        EXPECT_EQ(takenPart.SetFromMimeObject(std::move(*part)), partOk);
        EXPECT_EQ(emailReadings(takenPart), emailReadings(parsedPart));

        // The whole message while a handle on one of its parts is kept: a change
        // made through that handle afterwards does not reach the e-mail.
        std::unique_ptr<CkMime> kept = entity.GetPart(0);
        ASSERT_TRUE(kept);
        CkString whole;
        entity.GetMime(whole);
        CkEmail parsed;
        parsed.SetFromMimeText(whole);
        CkEmail taken;
        taken.SetFromMimeObject(std::move(entity));
        kept->SetHeaderField("Content-Type", "application/x-changed-afterwards");
        kept->SetBody("changed afterwards");
        EXPECT_EQ(emailReadings(taken), emailReadings(parsed));
    }
}

TEST(EmailFromEntity, AMessageThatDoesNotLoadKeepsItsBytes) {
    const std::string bytes = "From sender Tue Mar  5 14:30:00 2002\nnot a header\n\x01\x02\n";
    CkMime entity;
    EXPECT_FALSE(entity.LoadMimeBytes(bytes.data(), bytes.size()));
    CkEmail taken;
    EXPECT_FALSE(taken.SetFromMimeObject(std::move(entity)));
    CkByteData out;
    taken.GetMimeBinary(out);
    EXPECT_EQ(out.view(), "not a header\n\x01\x02\n");
    EXPECT_EQ(taken.get_NumAttachments(), 0);
}

}  // namespace
