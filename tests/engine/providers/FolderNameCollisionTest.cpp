// Sibling mailboxes whose names meet in the target (they differ only in case,
// or become equal once sanitised or cut to 32 characters) each get a target
// folder of their own, named "<name> (N)", with every output format, whether
// a parent holds three such siblings or three thousand.

#include "engine/model/AssetCodes.h"
#include "engine/providers/OutputStoreProviders.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/TempDir.h"
#include "util/Utf8.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace fs = boost::filesystem;
using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;

namespace {

// Three sibling source names, mapped in this order, and the target folder
// names they get.
struct Collision {
    std::vector<std::wstring> sources;
    std::vector<std::wstring> targets;
};

// The kinds of collision, each made distinct from the others by a tag that
// every name carries (within its first 32 characters).
const std::vector<std::function<Collision(const std::wstring&)>>& collisionKinds() {
    static const std::vector<std::function<Collision(const std::wstring&)>> kinds = {
        // Case only.
        [](const std::wstring& t) {
            return Collision{{L"Inbox " + t, L"INBOX " + t, L"inbox " + t},
                             {L"Inbox " + t, L"INBOX " + t + L" (1)", L"inbox " + t + L" (2)"}};
        },
        // Equal in their first 32 characters, one of them in another case.
        [](const std::wstring& t) {
            return Collision{{L"Clients " + t + L" correspondence - Quarter 1",
                              L"CLIENTS " + t + L" correspondence - Quarter 2",
                              L"Clients " + t + L" correspondence - Quarter 3"},
                             {L"Clients " + t + L" correspondence - Qu...",
                              L"CLIENTS " + t + L" correspondence - Qu... (1)",
                              L"Clients " + t + L" correspondence - Qu... (2)"}};
        },
        // Equal once ':' is replaced.
        [](const std::wstring& t) {
            return Collision{{L"Work:" + t, L"Work_" + t, L"WORK:" + t},
                             {L"Work_" + t, L"Work_" + t + L" (1)", L"WORK_" + t + L" (2)"}};
        },
        // Equal once a leading '.' is prefixed.
        [](const std::wstring& t) {
            return Collision{{L".Hidden " + t, L"_.hidden " + t, L"._HIDDEN " + t},
                             {L"_.Hidden " + t, L"_.hidden " + t + L" (1)", L"_._HIDDEN " + t}};
        },
        // A source name that looks like a numbered one.
        [](const std::wstring& t) {
            return Collision{{L"Sent " + t, L"sent " + t, L"Sent " + t + L" (1)"},
                             {L"Sent " + t, L"sent " + t + L" (1)", L"Sent " + t + L" (1) (1)"}};
        },
        [](const std::wstring& t) {
            return Collision{{L"Drafts " + t + L" (1)", L"Drafts " + t, L"DRAFTS " + t},
                             {L"Drafts " + t + L" (1)", L"Drafts " + t, L"DRAFTS " + t + L" (2)"}};
        },
        // Beyond ASCII: the simple upper-case mapping, the same in every locale
        // (dotless i and final sigma meet their capitals).
        [](const std::wstring& t) {
            return Collision{{L"\u00C9crits " + t, L"\u00E9CRITS " + t, L"\u00E9crits " + t},
                             {L"\u00C9crits " + t, L"\u00E9CRITS " + t + L" (1)", L"\u00E9crits " + t + L" (2)"}};
        },
        [](const std::wstring& t) {
            return Collision{{L"imap " + t, L"IMAP " + t, L"\u0131map " + t},
                             {L"imap " + t, L"IMAP " + t + L" (1)", L"\u0131map " + t + L" (2)"}};
        },
        [](const std::wstring& t) {
            return Collision{{L"\u039F\u0394\u039F\u03A3 " + t, L"\u03BF\u03B4\u03BF\u03C2 " + t,
                              L"\u03BF\u03B4\u03BF\u03C3 " + t},
                             {L"\u039F\u0394\u039F\u03A3 " + t, L"\u03BF\u03B4\u03BF\u03C2 " + t + L" (1)",
                              L"\u03BF\u03B4\u03BF\u03C3 " + t + L" (2)"}};
        },
        // Sharp s has no simple capital: names that only a full case folding
        // would join stay apart.
        [](const std::wstring& t) {
            return Collision{{L"Stra\u00DFe " + t, L"STRASSE " + t, L"STRA\u1E9EE " + t},
                             {L"Stra\u00DFe " + t, L"STRASSE " + t, L"STRA\u1E9EE " + t}};
        },
    };
    return kinds;
}

// Where a format puts the mail folders below the export root, and what it
// adds to a folder's name on disk.
struct Format {
    int32_t code;
    const char* mailRoot;
    const char* suffix;
};

const Format kFormats[] = {
    {TargetFormatEmlMirrored, "Mails", ""},
    {TargetFormatMbox, "Mails", ""},
    {TargetFormatEntourageArchive, "Outlook Mac Export.rge/Mail", ""},
    {TargetFormatAppleMailMailbox, "Mails", ".mbox"},
};

std::vector<std::string> directoriesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (fs::directory_iterator it(dir), end; it != end; ++it) {
        if (fs::is_directory(it->status())) {
            names.push_back(it->path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Maps every source folder below one parent through each format's provider,
// in the given order, and checks the target names, the directories on disk
// and that mapping again (in reverse) finds the same target folders.
void expectNames(const TempDir& tmp, const std::vector<std::wstring>& sourceNames,
                 const std::vector<std::size_t>& order, const std::vector<std::wstring>& expected) {
    auto store = ScriptedStore::create();
    std::vector<std::shared_ptr<ScriptedFolder>> sources;
    for (const auto& name : sourceNames) {
        sources.push_back(store->root()->addChild(name, FolderTypeMail));
    }
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.code);
        const fs::path exportRoot = tmp.path() / std::to_string(format.code);
        fs::create_directories(exportRoot);
        const auto provider = makeOutputStoreProvider(format.code, exportRoot.string(), false, false);

        std::vector<std::shared_ptr<IAssetFolderMutable>> targets(sources.size());
        for (const std::size_t i : order) {
            targets[i] = provider->targetFolderFor(sources[i]);
            ASSERT_NE(targets[i], nullptr) << wideToUtf8(sourceNames[i]);
        }
        std::vector<std::string> onDisk;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            EXPECT_EQ(wideToUtf8(targets[i]->name()), wideToUtf8(expected[i])) << wideToUtf8(sourceNames[i]);
            onDisk.push_back(wideToUtf8(expected[i]) + format.suffix);
        }
        std::sort(onDisk.begin(), onDisk.end());
        EXPECT_EQ(directoriesIn(exportRoot / format.mailRoot), onDisk);

        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            EXPECT_EQ(provider->targetFolderFor(sources[*it]), targets[*it]);
        }
    }
}

using FolderNameCollision = TempDirTest;

}  // namespace

TEST_F(FolderNameCollision, ThreeSiblings) {
    for (const auto& kind : collisionKinds()) {
        const Collision c = kind(L"0007");
        SCOPED_TRACE(wideToUtf8(c.sources[0]));
        TempDir dir;
        expectNames(dir, c.sources, {0, 1, 2}, c.targets);
    }
}

TEST_F(FolderNameCollision, ThreeThousandSiblings) {
    // A thousand collisions of three, all below one parent, and mapped in
    // turns: every first sibling, then every second, then every third.
    std::vector<std::wstring> sources, targets;
    for (int i = 0; i < 1000; ++i) {
        wchar_t tag[8];
        swprintf(tag, 8, L"%04d", i);
        const Collision c = collisionKinds()[i % collisionKinds().size()](tag);
        sources.insert(sources.end(), c.sources.begin(), c.sources.end());
        targets.insert(targets.end(), c.targets.begin(), c.targets.end());
    }
    std::vector<std::size_t> order;
    for (std::size_t member = 0; member < 3; ++member) {
        for (std::size_t group = 0; group < 1000; ++group) {
            order.push_back(group * 3 + member);
        }
    }
    expectNames(tmp, sources, order, targets);
}

TEST_F(FolderNameCollision, ManySiblingsEqualAfterTheCut) {
    // Sixty mailboxes of one client, named alike for longer than the cut.
    std::vector<std::wstring> sources, targets;
    std::vector<std::size_t> order;
    for (int i = 0; i < 60; ++i) {
        sources.push_back(L"Client correspondence archive of 20" + std::to_wstring(10 + i / 12) + L"-" +
                          std::to_wstring(1 + i % 12));
        targets.push_back(L"Client correspondence archive of..." +
                          (i == 0 ? std::wstring() : L" (" + std::to_wstring(i) + L")"));
        order.push_back(static_cast<std::size_t>(i));
    }
    expectNames(tmp, sources, order, targets);
}
