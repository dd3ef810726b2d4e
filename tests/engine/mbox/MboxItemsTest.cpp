#include "engine/eml/EMLEmailAsset.h"
#include "engine/mailboxexport/AppleMailArchiveStore.h"
#include "engine/mbox/MBOXAssetStore.h"
#include "engine/mbox/MBOXEmailAsset.h"
#include "tests/support/StoreTestHelpers.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefaults.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <sstream>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;
using namespace storetest;
namespace fs = boost::filesystem;

namespace {

std::vector<char> bytes(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

// ICU's default zone for one test (the test defaults pin UTC).
class ZonePin {
public:
    explicit ZonePin(const char* zone) {
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString(zone, -1, US_INV)));
    }
    ~ZonePin() { icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC"))); }
};

}  // namespace

TEST(MboxItems, DescriptionNameAndSeparatorComeFromTheHeader) {
    const auto item = MBOXEmailAsset::fromMessage(bytes(simpleMessage("Re: plans/2002", "body\n")));
    EXPECT_EQ(item->description(),
              L"From : \"Alice Example\" <alice@example.com>\r\nDate : Tue, 05 Mar 2002 14:30:00 GMT\r\n"
              L"Subject : Re: plans/2002");
    EXPECT_EQ(item->name(), L"Re_ plans\u22152002");
    EXPECT_EQ(item->separatorLine(), "From - Tue Mar 05 14:30:00 2002");
    EXPECT_FALSE(item->isRead());
    {
        ZonePin zone("America/New_York");
        EXPECT_EQ(MBOXEmailAsset::fromMessage(bytes(simpleMessage("s", "b\n")))->separatorLine(),
                  "From - Tue Mar 05 09:30:00 2002")
            << "the separator shows the local time";
    }

    std::ostringstream entry;
    EXPECT_TRUE(item->writeMboxEntry(entry));
    EXPECT_EQ(entry.str(), "From - Tue Mar 05 14:30:00 2002\n" + simpleMessage("Re: plans/2002", "body\n") + "\n");
}

TEST(MboxItems, MessageWithoutDateOrHeaderStillBecomesAnItem) {
    const auto noDate = MBOXEmailAsset::fromMessage(bytes("Subject: undated\n\nbody\n"));
    EXPECT_NE(noDate->separatorLine(), "From - ");
    EXPECT_EQ(noDate->separatorLine().find("1970"), std::string::npos) << "the current time, not the epoch";
    EXPECT_EQ(noDate->name(), L"undated");

    const auto garbage = MBOXEmailAsset::fromMessage(bytes("no header at all\n"));
    EXPECT_TRUE(garbage->hasContent());
    std::ostringstream mime;
    EXPECT_TRUE(garbage->writeMime(mime));
    EXPECT_EQ(mime.str(), "no header at all\r\n");
}

TEST(MboxItems, EmlItemWritesAnEntryDatedFromItsHeader) {
    // The separator carries the message's own date whatever its line ends.
    for (const LineEnd lineEnd : {LineEnd::LF, LineEnd::CRLF, LineEnd::CR}) {
        EMLEmailAsset item(bytes(withLineEnds(simpleMessage("s", "From me\nx"), lineEnd)));
        std::ostringstream entry;
        EXPECT_TRUE(item.writeMboxEntry(entry));
        EXPECT_EQ(entry.str(), "From - Tue Mar 05 14:30:00 2002\n" + simpleMessage("s", ">From me\nx") + "\n")
            << "line end form " << static_cast<int>(lineEnd);
    }
}

class MboxRoundTrip : public TempDirTest {};

TEST_F(MboxRoundTrip, ExportedMailboxIsByteIdenticalToItsSource) {
    // A file as this engine writes it: separators from the Date header,
    // every entry closed by an empty line.
    std::string file = mboxOf({simpleMessage("One", "From here\n>From there\n"),
                               simpleMessage("Two", "\n\nblank lines around\n\n"), simpleMessage("Three", "last")});
    const std::string standard = "From sender@example.com Tue Mar 05 14:30:00 2002\n";
    for (std::size_t at = file.find(standard); at != std::string::npos; at = file.find(standard, at)) {
        file.replace(at, standard.size(), "From - Tue Mar 05 14:30:00 2002\n");
    }
    makeMailboxExport(tmp / "Exports", "Inbox.mbox", file);
    auto source = std::make_shared<AppleMailArchiveStore>(tmp / "Exports", L"");
    ASSERT_EQ(source->populate(nullptr, nullptr, nullptr, false, true), PopulateOk);
    auto target = std::make_shared<MBOXAssetStore>(tmp / "Mails", L"");
    ASSERT_EQ(target->populate(nullptr, nullptr, nullptr, true, false), PopulateOk);
    EXPECT_EQ(copyInto(target, child(source->rootFolder(), "Inbox")), (ExportSummary{ExportCompleted, 3, 0, WriteOk}));
    EXPECT_EQ(readFile(tmp / "Mails/Inbox/Inbox.mbox"), file);
}

TEST(MboxItems, SeparatorCarriesTheMessagesYearOutsideTheThirtyTwoBitCount) {
    // Dates before 1970, the epoch itself and dates past 2106 keep their own
    // instant (the pinned zone is UTC); none becomes the time of the export.
    for (const SeparatorDateCase& c : kSeparatorDatesOutsideThe32BitCount) {
        const std::string message = simpleMessage("s", "b\n", c.date);
        EXPECT_EQ(MBOXEmailAsset::fromMessage(bytes(message))->separatorLine(), c.separator) << c.date;
        EMLEmailAsset eml(bytes(message));
        std::ostringstream entry;
        ASSERT_TRUE(eml.writeMboxEntry(entry));
        EXPECT_EQ(entry.str().substr(0, entry.str().find('\n')), c.separator) << c.date;
    }
}
