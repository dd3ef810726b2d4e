#include "engine/providers/OutputStoreProviders.h"

#include "engine/eml/EMLAssetStore.h"
#include "engine/entourage/MSEAssetStore.h"
#include "engine/ical/ICSAssetStore.h"
#include "engine/mailboxexport/AppleMailArchiveStore.h"
#include "engine/mbox/MBOXAssetFolder.h"
#include "engine/mbox/MBOXAssetStore.h"
#include "engine/vcard/VCFAssetStore.h"
#include "tests/engine/targets/TargetTestDoubles.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

namespace fs = boost::filesystem;
using namespace targets_test;

namespace {

// A small source tree: Account (container) / Inbox, Inbox / Work, Sent; a
// second account with its own Inbox; contacts and calendar folders.
struct SourceTree {
    std::shared_ptr<ScriptedStore> store = ScriptedStore::create();
    std::shared_ptr<ScriptedFolder> account, inbox, work, sent, other, otherInbox, people, friends, dates;

    SourceTree() {
        account = store->root()->addChild(L"Account", FolderTypeGeneric);
        inbox = account->addChild(L"Inbox", FolderTypeMail);
        work = inbox->addChild(L"Work", FolderTypeMail);
        sent = account->addChild(L"Sent", FolderTypeMail);
        other = store->root()->addChild(L"Other", FolderTypeGeneric);
        otherInbox = other->addChild(L"Inbox", FolderTypeMail);
        people = store->root()->addChild(L"People", FolderTypeContacts);
        friends = people->addChild(L"Friends", FolderTypeContacts);
        dates = store->root()->addChild(L"Dates", FolderTypeCalendar);
    }
};

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (fs::directory_iterator it(dir), end; it != end; ++it)
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;
using ProviderTest = TempDirTest;

}  // namespace

TEST_F(ProviderTest, GeneralEmlMirrorsMailFoldersIntoOneMailsStore) {
    SourceTree src;
    OutputGeneralFormatStoreProvider provider(tmp.str(), false, false, false, false, 1);
    EXPECT_EQ(provider.outputRootPath(), tmp.str());

    auto inbox = provider.targetFolderFor(src.inbox);
    auto work = provider.targetFolderFor(src.work);
    auto sent = provider.targetFolderFor(src.sent);
    auto otherInbox = provider.targetFolderFor(src.otherInbox);
    ASSERT_TRUE(inbox && work && sent && otherInbox);

    EXPECT_EQ(entries(tmp.path()), (Names{"Mails"})) << "mail only: no Contacts, no Calendar";
    EXPECT_EQ(inbox->path(), tmp / "Mails/Account/Inbox");
    EXPECT_EQ(work->path(), tmp / "Mails/Account/Inbox/Work");
    EXPECT_EQ(sent->path(), tmp / "Mails/Account/Sent");
    EXPECT_EQ(otherInbox->path(), tmp / "Mails/Other/Inbox");
    EXPECT_EQ(inbox->store(), sent->store()) << "one mail store for the export";
    EXPECT_EQ(inbox->store()->storeKind(), StoreKindEml);
    EXPECT_EQ(provider.targetFolderFor(src.inbox), inbox) << "mapping again gives the same folder";
}

TEST_F(ProviderTest, SameNamedSiblingsGetFoldersOfTheirOwn) {
    auto store = ScriptedStore::create();
    auto a = store->root()->addChild(L"Inbox", FolderTypeMail);
    auto b = store->root()->addChild(L"INBOX", FolderTypeMail);
    OutputGeneralFormatStoreProvider provider(tmp.str(), false, false, false, false, 0);

    auto ta = provider.targetFolderFor(a);
    auto tb = provider.targetFolderFor(b);
    ASSERT_TRUE(ta && tb);
    EXPECT_NE(ta, tb);
    EXPECT_NE(std::dynamic_pointer_cast<MBOXAssetFolder>(ta)->mboxFilePath(),
              std::dynamic_pointer_cast<MBOXAssetFolder>(tb)->mboxFilePath());
}

TEST_F(ProviderTest, GeneralMboxStoreIsNamedAfterItsUniqueDirectory) {
    fs::create_directories(tmp.path() / "Mails");  // left by an earlier export
    SourceTree src;
    OutputGeneralFormatStoreProvider provider(tmp.str(), false, false, false, false, 0);

    auto work = provider.targetFolderFor(src.work);
    ASSERT_TRUE(work);
    EXPECT_EQ(work->store()->storeKind(), StoreKindMbox);
    EXPECT_EQ(work->store()->name(), L"Mails (1)");
    EXPECT_EQ(std::dynamic_pointer_cast<MBOXAssetFolder>(work)->mboxFilePath(),
              tmp / "Mails (1)/Account/Inbox/Work/Work.mbox");
}

TEST_F(ProviderTest, GeneralContactsAndCalendarsMirroredOrGathered) {
    SourceTree src;
    {
        OutputGeneralFormatStoreProvider mirrored(tmp / "m", true, true, false, false, 1);
        auto people = mirrored.targetFolderFor(src.people);
        auto friends = mirrored.targetFolderFor(src.friends);
        auto dates = mirrored.targetFolderFor(src.dates);
        ASSERT_TRUE(people && friends && dates);
        EXPECT_NE(people, friends);
        EXPECT_EQ(people->path(), tmp / "m/Contacts/People");
        EXPECT_EQ(friends->path(), tmp / "m/Contacts/People/Friends");
        EXPECT_EQ(dates->path(), tmp / "m/Calendar/Dates");
        EXPECT_TRUE(std::dynamic_pointer_cast<VCFAssetFolder>(people)->mergeIntoOneFile());
        EXPECT_TRUE(std::dynamic_pointer_cast<ICSAssetFolder>(dates)->singleCalendarFile());
        EXPECT_EQ(entries(tmp.path() / "m"), (Names{"Calendar", "Contacts"}));
    }
    {
        OutputGeneralFormatStoreProvider gathered(tmp / "g", false, false, true, true, 1);
        auto people = gathered.targetFolderFor(src.people);
        auto friends = gathered.targetFolderFor(src.friends);
        ASSERT_TRUE(people);
        EXPECT_EQ(people, friends) << "every contacts folder goes into one folder";
        EXPECT_EQ(people->path(), tmp / "g/Contacts");
        auto dates = gathered.targetFolderFor(src.dates);
        ASSERT_TRUE(dates);
        EXPECT_EQ(dates->path(), tmp / "g/Calendar");
        EXPECT_FALSE(std::dynamic_pointer_cast<VCFAssetFolder>(people)->mergeIntoOneFile());
        EXPECT_FALSE(std::dynamic_pointer_cast<ICSAssetFolder>(dates)->singleCalendarFile());
    }
}

TEST_F(ProviderTest, GeneralProviderHasNoTargetForContainers) {
    SourceTree src;
    OutputGeneralFormatStoreProvider provider(tmp.str(), false, false, false, false, 1);
    EXPECT_FALSE(provider.targetFolderFor(src.account));
    EXPECT_TRUE(entries(tmp.path()).empty());
}

TEST_F(ProviderTest, EntourageProviderMakesOnePackageForEveryKind) {
    fs::create_directories(tmp.path() / "Outlook Mac Export.rge");
    SourceTree src;
    OutputMSEStoreProvider provider(tmp.str());

    auto people = provider.targetFolderFor(src.people);
    auto inbox = provider.targetFolderFor(src.inbox);
    auto dates = provider.targetFolderFor(src.dates);
    auto friends = provider.targetFolderFor(src.friends);
    ASSERT_TRUE(people && inbox && dates);
    EXPECT_EQ(entries(tmp.path()), (Names{"Outlook Mac Export (1).rge", "Outlook Mac Export.rge"}));
    const fs::path package = tmp.path() / "Outlook Mac Export (1).rge";
    EXPECT_EQ(people->path(), (package / "Contacts").string());
    EXPECT_EQ(friends, people);
    EXPECT_EQ(dates->path(), (package / "Calendar").string());
    EXPECT_EQ(inbox->path(), (package / "Mail" / "Account" / "Inbox").string());
    EXPECT_EQ(inbox->store()->name(), L"Outlook Mac Export (1).rge");
    EXPECT_FALSE(provider.targetFolderFor(src.account));
    EXPECT_EQ(provider.outputRootPath(), tmp.str());
}

TEST_F(ProviderTest, MailboxExportProviderWritesTheAppleMailLayout) {
    SourceTree src;
    OutputAMAStoreProvider provider(tmp.str());

    auto work = provider.targetFolderFor(src.work);
    ASSERT_TRUE(work);
    EXPECT_EQ(work->store()->storeKind(), StoreKindAppleMailMailbox);
    EXPECT_EQ(std::dynamic_pointer_cast<MBOXAssetFolder>(work)->mboxFilePath(),
              tmp / "Mails/Account/Inbox/Work.mbox/mbox");

    auto people = provider.targetFolderFor(src.people);
    auto friends = provider.targetFolderFor(src.friends);
    ASSERT_TRUE(people);
    EXPECT_EQ(people, friends);
    EXPECT_EQ(people->path(), tmp / "Contacts");
    EXPECT_TRUE(std::dynamic_pointer_cast<VCFAssetFolder>(people)->mergeIntoOneFile());
    EXPECT_EQ(std::dynamic_pointer_cast<VCFAssetFolder>(people)->contactOption(), 1);
    auto dates = provider.targetFolderFor(src.dates);
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->path(), tmp / "Calendar");
    EXPECT_TRUE(std::dynamic_pointer_cast<ICSAssetFolder>(dates)->singleCalendarFile());
}

TEST_F(ProviderTest, FormatCodeChoosesProviderAndFlags) {
    SourceTree src;
    const struct {
        int32_t code;
        const char* dir;
        int32_t mailKind;       // kind of the store a mail folder lands in
        bool contactsGathered;  // contacts folders share one target
    } cases[] = {
        {TargetFormatAppleMailMailbox, "c1", StoreKindAppleMailMailbox, true},
        {TargetFormatEntourageArchive, "c2", StoreKindEntourageArchive, true},
        {TargetFormatMbox, "c5", StoreKindMbox, false},
        {TargetFormatEmlMirrored, "c6", StoreKindEml, false},
        {TargetFormatEmlGathered, "c12", StoreKindEml, true},
        {99, "c99", StoreKindEml, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string root = tmp / c.dir;
        fs::create_directories(root);
        auto provider = makeOutputStoreProvider(c.code, root, true, true);
        ASSERT_TRUE(provider);
        EXPECT_EQ(provider->outputRootPath(), root);
        auto mail = provider->targetFolderFor(src.work);
        ASSERT_TRUE(mail);
        EXPECT_EQ(mail->store()->storeKind(), c.mailKind);
        auto people = provider->targetFolderFor(src.people);
        auto friends = provider->targetFolderFor(src.friends);
        ASSERT_TRUE(people && friends);
        EXPECT_EQ(people == friends, c.contactsGathered);
    }
    // The merge options reach the general provider's stores.
    auto provider = makeOutputStoreProvider(TargetFormatEmlMirrored, tmp / "merge", true, false);
    fs::create_directories(tmp.path() / "merge");
    EXPECT_TRUE(std::dynamic_pointer_cast<VCFAssetFolder>(provider->targetFolderFor(src.people))->mergeIntoOneFile());
    EXPECT_FALSE(std::dynamic_pointer_cast<ICSAssetFolder>(provider->targetFolderFor(src.dates))->singleCalendarFile());
}
