#include "app/tree/FolderViewController.h"

#include "tests/support/EngineDoubles.h"
#include "tests/support/TempDir.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>

using namespace brindlemark::app;
using namespace brindlemark::testsupport;
namespace qm = QuorvelMIMEEngineCommon;

namespace {

// Root (container)
//   Account (container)
//     Inbox [12]
//       Receipts [0]
//     Empty [0]
//     Archive [0]
//       2019 [5]
//   Contacts [3] (contacts)
//   Export (container)
//     Old [0]
//   Unknown (mail, count unknown)
struct Library {
    std::shared_ptr<ScriptedStore> store = ScriptedStore::create(L"Source", "/Users/a/Library/Mail");

    Library() {
        auto root = store->root();
        root->setItemCount(-1);
        auto account = root->addChild(L"Account", qm::FolderTypeGeneric);
        account->setItemCount(-1);
        auto inbox = account->addChild(L"Inbox");
        inbox->setItemCount(12);
        inbox->addChild(L"Receipts");
        account->addChild(L"Empty");
        account->addChild(L"Archive")->addChild(L"2019")->setItemCount(5);
        root->addChild(L"Contacts", qm::FolderTypeContacts)->setItemCount(3);
        auto exportFolder = root->addChild(L"Export", qm::FolderTypeGeneric);
        exportFolder->setItemCount(-1);
        exportFolder->addChild(L"Old");
        root->addChild(L"Unknown")->setItemCount(-1);
    }
};

TreeNode* find(TreeNode* from, const QString& name) {
    for (const auto& child : from->allchildren()) {
        auto folder = std::dynamic_pointer_cast<FolderNodeData>(child->nodeData());
        if (folder && QString::fromStdWString(folder->getFolder()->name()) == name) {
            return child.get();
        }
        if (TreeNode* below = find(child.get(), name)) {
            return below;
        }
    }
    return nullptr;
}

QStringList names(const std::vector<std::shared_ptr<ITreeNodeData>>& items) {
    QStringList out;
    for (const auto& item : items) {
        auto folder = std::dynamic_pointer_cast<FolderNodeData>(item);
        out << (folder ? QString::fromStdWString(folder->getFolder()->name()) : QStringLiteral("?"));
    }
    return out;
}

// Names of the shown rows, depth first, indented by level.
QStringList rows(const QAbstractItemModel& model, const QModelIndex& parent = {}, const QString& indent = {}) {
    QStringList out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        out << indent + index.data().toString();
        out << rows(model, index, indent + QStringLiteral("  "));
    }
    return out;
}

struct Tree {
    Library library;
    FolderViewController controller;
    TreeNodePtr root = controller.PopulateTreeForStore(library.store);

    TreeNode* operator[](const char* name) { return find(root.get(), QString::fromUtf8(name)); }
    QStringList selected() const {
        std::vector<std::shared_ptr<ITreeNodeData>> items;
        controller.getSelectedItems(nullptr, items);
        return names(items);
    }
};

const QStringList allFolders{"Root", "Account",  "Inbox",  "Receipts", "Empty",  "Archive",
                             "2019", "Contacts", "Export", "Old",      "Unknown"};

TEST(FolderTree, ALoadedStoreShowsEveryFolderTickedInTreeOrder) {
    Tree t;
    EXPECT_EQ(t.root->nodeData()->_folderType(), qm::FolderTypeStoreRoot);
    EXPECT_FALSE(t.root->nodeData()->isSelected());
    EXPECT_EQ(t.root->nodeData()->description(), "Mail");
    EXPECT_EQ(t.controller.rootNode(), t.root);
    EXPECT_EQ(rows(*t.controller.model()), (QStringList{"Root", "  Account", "    Inbox [12]", "      Receipts [0]",
                                                        "    Empty [0]", "    Archive [0]", "      2019 [5]",
                                                        "  Contacts [3]", "  Export", "    Old [0]", "  Unknown"}));
    EXPECT_EQ(t.selected(), allFolders);
}

TEST(FolderTree, FoldersOfTypesThreeFiveAndSixAreLeftOutWithEverythingBelowThem) {
    Library library;
    auto root = library.store->root();
    for (int32_t type : {3, 5, 6}) {
        auto odd = root->addChild(L"Odd" + std::to_wstring(type), type);
        odd->addChild(L"MailBelow" + std::to_wstring(type))->setItemCount(4);
        odd->addChild(L"ContactsBelow" + std::to_wstring(type), qm::FolderTypeContacts);
    }
    root->addChild(L"Last");
    FolderViewController controller;
    controller.PopulateTreeForStore(library.store);
    std::vector<std::shared_ptr<ITreeNodeData>> items;
    controller.getSelectedItems(nullptr, items);
    EXPECT_EQ(names(items), QStringList(allFolders) << "Last");
}

TEST(FolderTree, CaptionsShowTheCountInBoldAndNoneWhenUnknown) {
    Library library;
    library.store->root()->addChild(L"<b>Bold?</b> & Co")->setItemCount(2);
    FolderViewController controller;
    auto root = controller.PopulateTreeForStore(library.store);
    const QColor blue = QColor::fromRgbF(0.078125f, 0.24609375f, 0.46875f);

    struct Case {
        const char* name;
        QString description;
        AttributedCaption caption;
    } cases[] = {
        {"Inbox", "Inbox [12]", {{"Inbox", false, {}}, {" [12]", true, blue}}},
        {"Empty", "Empty [0]", {{"Empty", false, {}}, {" [0]", true, blue}}},
        {"Unknown", "Unknown", {{"Unknown", false, {}}}},
        {"Account", "Account", {{"Account", false, {}}}},
        {"<b>Bold?</b> & Co", "<b>Bold?</b> & Co [2]", {{"<b>Bold?</b> & Co", false, {}}, {" [2]", true, blue}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TreeNode* node = find(root.get(), c.name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->nodeData()->description(), c.description);
        EXPECT_EQ(node->nodeData()->attributedDescription(), c.caption);
        const QModelIndex index = controller.model()->indexForNode(node);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), c.description);
    }
    EXPECT_EQ(root->nodeData()->attributedDescription(), (AttributedCaption{{"Mail", true, {}}}));
}

TEST(FolderTree, StorePayloadNamesThePathStemAndDoesNotKeepTheStoreAlive) {
    auto store = ScriptedStore::create(L"Export", "/Volumes/Backup/Mail Export.mbox/");
    StoreNodeData payload(store);
    EXPECT_EQ(payload.description(), "Mail Export");
    EXPECT_EQ(payload.store(), store);
    std::weak_ptr<ScriptedStore> watch = store;
    store.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(payload.store(), nullptr);
}

TEST(FolderTree, AClickSetsTheFolderAndItsShownSubfoldersUnlessCtrlOrAltIsHeld) {
    struct Case {
        const char* what;
        const char* folder;
        Qt::KeyboardModifiers modifiers;
        QStringList unticked;
    } cases[] = {
        {"plain click", "Account", Qt::NoModifier, {"Account", "Inbox", "Receipts", "Empty", "Archive", "2019"}},
        {"with Ctrl", "Account", Qt::ControlModifier, {"Account"}},
        {"with Alt", "Account", Qt::AltModifier, {"Account"}},
        {"with Shift", "Archive", Qt::ShiftModifier, {"Archive", "2019"}},
        {"on a leaf", "2019", Qt::NoModifier, {"2019"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t;
        t.controller.clickCheckBox(t[c.folder], false, c.modifiers);
        QStringList expected = allFolders;
        for (const auto& name : c.unticked) {
            expected.removeAll(name);
        }
        EXPECT_EQ(t.selected(), expected);
        EXPECT_TRUE(t["Root"]->nodeData()->isSelected()) << "parents are never updated";
    }
}

TEST(FolderTree, HiddenSubfoldersKeepTheirStateWhenTheirParentIsClicked) {
    Tree t;
    t.controller.setIgnoreEmptyFolders(true);
    t.controller.MarkEmptyChidrenForTreeNode(t.root.get());
    t.controller.clickCheckBox(t["Account"], false, Qt::NoModifier);
    EXPECT_TRUE(t["Empty"]->nodeData()->isSelected());
    EXPECT_TRUE(t["Receipts"]->nodeData()->isSelected());
    EXPECT_FALSE(t["Inbox"]->nodeData()->isSelected());

    t.controller.setIgnoreEmptyFolders(false);
    t.controller.UnMarkEmptyChidrenForTreeNode(t.root.get());
    EXPECT_EQ(t.selected(), (QStringList{"Root", "Receipts", "Empty", "Contacts", "Export", "Old", "Unknown"}));
}

TEST(FolderTree, CombinedStateOfASubtree) {
    struct Case {
        const char* what;
        std::vector<const char*> untick;
        const char* node;
        int32_t filter;
        int state;
    } cases[] = {
        {"all ticked", {}, "Account", 0, 1},
        {"all unticked", {"Account", "Inbox", "Receipts", "Empty", "Archive", "2019"}, "Account", 0, 0},
        {"one unticked deep down", {"Receipts"}, "Account", 0, -1},
        {"only the node itself unticked", {"Account"}, "Account", 0, -1},
        {"mail filter skips the container", {"Account"}, "Account", 4, 1},
        {"mail filter sees a mixed mail subtree", {"2019"}, "Account", 4, -1},
        {"nothing applicable", {}, "Account", 2, -2},
        {"contacts filter over the whole tree", {}, "Root", 2, 1},
        {"contacts filter, contacts unticked", {"Contacts"}, "Root", 2, 0},
        {"calendar filter finds nothing", {}, "Root", 1, -2},
        {"a leaf", {"2019"}, "2019", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t;
        for (const char* name : c.untick) {
            t[name]->nodeData()->setIsSelected(false);
        }
        EXPECT_EQ(t.controller.GetSelectedForTreeNode(t[c.node], c.filter), c.state);
    }
    Tree t;
    EXPECT_EQ(t.controller.GetSelectedForTreeNode(t.root.get(), 4), -1) << "the unticked store root counts as mail";
    t.controller.SetSelectedForTreeNode(t.root.get(), true, 4, false);
    EXPECT_TRUE(t.root->nodeData()->isSelected());
    t.controller.SetSelectedForTreeNode(t.root.get(), false, 2, true);
    EXPECT_EQ(t.selected(), QStringList(allFolders).filter(QRegularExpression("^(?!Contacts$)")));
}

TEST(FolderTree, IgnoringEmptyFoldersHidesEmptySubtreesAndLeavesZeroCountsOutOfTheExport) {
    Tree t;
    t.controller.setIgnoreEmptyFolders(true);
    EXPECT_TRUE(t.controller.MarkEmptyChidrenForTreeNode(t.root.get()));
    // Receipts and Empty hold nothing; Archive holds nothing itself but 2019 below
    // it does; the Export container holds only an empty mailbox; Unknown's count
    // is unknown, which counts as holding mail.
    EXPECT_EQ(rows(*t.controller.model()), (QStringList{"Root", "  Account", "    Inbox [12]", "    Archive [0]",
                                                        "      2019 [5]", "  Contacts [3]", "  Unknown"}));
    EXPECT_EQ(t.selected(), (QStringList{"Root", "Account", "Inbox", "2019", "Contacts", "Unknown"}));

    t.controller.setIgnoreEmptyFolders(false);
    t.controller.UnMarkEmptyChidrenForTreeNode(t.root.get());
    t.controller.invalidateView();
    EXPECT_EQ(t.selected(), allFolders);
    EXPECT_EQ(rows(*t.controller.model()).size(), allFolders.size());
}

// A folder of which something could not be read when it was loaded is not
// empty, whatever it counts: it stays shown and goes to the export, which
// names what could not be read.
TEST(FolderTree, IgnoringEmptyFoldersKeepsFoldersThatCouldNotBeReadWhole) {
    Library library;
    const auto root = library.store->root();
    root->findChildFolder(L"Export")->findChildFolder(L"Old")->noteUnreadable(
        {"/m/Old.mbox/Messages", "Permission denied"});
    auto locked = root->addChild(L"Locked", qm::FolderTypeGeneric);  // an account that could not be listed
    locked->setItemCount(-1);
    locked->noteUnreadable({"/m/Locked", "Permission denied"});
    FolderViewController controller;
    TreeNodePtr tree = controller.PopulateTreeForStore(library.store);

    controller.setIgnoreEmptyFolders(true);
    controller.MarkEmptyChidrenForTreeNode(tree.get());
    EXPECT_EQ(rows(*controller.model()),
              (QStringList{"Root", "  Account", "    Inbox [12]", "    Archive [0]", "      2019 [5]", "  Contacts [3]",
                           "  Export", "    Old [0]", "  Unknown", "  Locked"}));
    std::vector<std::shared_ptr<ITreeNodeData>> items;
    controller.getSelectedItems(nullptr, items);
    EXPECT_EQ(names(items),
              (QStringList{"Root", "Account", "Inbox", "2019", "Contacts", "Export", "Old", "Unknown", "Locked"}));
}

TEST(FolderTree, AContainerWithNothingBelowItIsHiddenButAMailboxOfUnknownCountStays) {
    struct Case {
        const char* what;
        int32_t type;
        int64_t count;
        bool childHoldsMail;
        bool shown;
    } cases[] = {
        {"empty container", qm::FolderTypeGeneric, -1, false, false},
        {"container over mail", qm::FolderTypeGeneric, -1, true, true},
        {"mailbox of unknown count", qm::FolderTypeMail, -1, false, true},
        {"empty mailbox", qm::FolderTypeMail, 0, false, false},
        {"empty mailbox over mail", qm::FolderTypeMail, 0, true, true},
        {"container with a count", qm::FolderTypeGeneric, 3, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto store = ScriptedStore::create();
        auto folder = store->root()->addChild(L"Folder", c.type);
        folder->setItemCount(c.count);
        folder->addChild(L"Below")->setItemCount(c.childHoldsMail ? 1 : 0);
        FolderViewController controller;
        auto root = controller.PopulateTreeForStore(store);
        controller.MarkEmptyChidrenForTreeNode(root.get());
        EXPECT_EQ(find(root.get(), "Folder")->isLive(), c.shown);
    }
}

QStringList modelTestWarnings;

void collectModelTestWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && context.category && QByteArray(context.category).startsWith("qt.modeltest")) {
        modelTestWarnings << message;
    }
}

TEST(FolderTree, TheItemModelStaysConsistentThroughEveryChange) {
    modelTestWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectModelTestWarnings);
    FolderViewController controller;
    QAbstractItemModelTester tester(controller.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    Library library;
    auto root = controller.PopulateTreeForStore(library.store);
    controller.MarkEmptyChidrenForTreeNode(root.get());
    controller.invalidateView();
    controller.clickCheckBox(find(root.get(), "Account"), false, Qt::NoModifier);
    controller.UnMarkEmptyChidrenForTreeNode(root.get());
    controller.invalidateView();
    EXPECT_TRUE(controller.model()->setData(controller.model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(controller.model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(controller.model()->flags(controller.model()->index(0, 0)) & Qt::ItemIsAutoTristate);
    controller.clear();
    EXPECT_EQ(controller.model()->rowCount(), 0);
    EXPECT_EQ(controller.rootNode(), nullptr);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(modelTestWarnings.isEmpty()) << modelTestWarnings.join('\n').toStdString();
}

TEST(FolderTree, ClearingTheTreeReleasesTheFoldersBeforeTheStoreGoes) {
    Library library;
    std::weak_ptr<qm::IAssetFolder> inbox = library.store->root()->children()[0]->children()[0];
    FolderViewController controller;
    controller.PopulateTreeForStore(library.store);
    controller.clear();
    library.store->closeStore(nullptr, nullptr);
    library.store.reset();
    EXPECT_TRUE(inbox.expired());
}

// Icons drawn here, one colour each, in a resource directory that the
// resource locator uses while the object lives.
struct TestIcons {
    TempDir dir;
    QByteArray previous = qgetenv("BRINDLEMARK_RESOURCES_DIR");

    TestIcons() {
        const std::pair<const char*, Qt::GlobalColor> icons[] = {{"Folder", Qt::darkYellow},
                                                                 {"AssetFolder", Qt::darkGray},
                                                                 {"Calendar", Qt::red},
                                                                 {"Contact", Qt::darkGreen},
                                                                 {"Store", Qt::darkBlue}};
        for (const auto& [name, colour] : icons) {
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setBrush(colour);
            painter.drawRoundedRect(QRectF(2, 6, 28, 22), 4, 4);
            painter.end();
            EXPECT_TRUE(image.save(QString::fromStdString(dir / (std::string(name) + ".png"))));
        }
        qputenv("BRINDLEMARK_RESOURCES_DIR", QByteArray::fromStdString(dir.str()));
    }
    ~TestIcons() { qputenv("BRINDLEMARK_RESOURCES_DIR", previous); }
};

TEST(FolderTree, RowsCarryTheirTypesIconHeightAndATooltipWhenTheyHaveSubfolders) {
    TestIcons icons;

    struct Case {
        int32_t type;
        int side;
        int height;
    } cases[] = {{1, 18, 22}, {2, 18, 22}, {4, 18, 22}, {7, 18, 22}, {8, 18, 22}, {9, 24, 36}, {3, 18, 22}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const QPixmap icon = FolderViewController::getIconRepForFolder(c.type);
        EXPECT_EQ(icon.size(), QSize(c.side, c.side));
        EXPECT_EQ(FolderViewController::rowHeightForFolderType(c.type), c.height);
    }
    Tree t;
    const QModelIndex account = t.controller.model()->indexForNode(t["Account"]);
    EXPECT_EQ(account.data(Qt::DecorationRole).value<QPixmap>().size(), QSize(18, 18));
    EXPECT_TRUE(t["Account"]->nodeData()->iconFetched());
    EXPECT_EQ(account.data(Qt::SizeHintRole).toSize().height(), 22);

    qputenv("BRINDLEMARK_RESOURCES_DIR", QByteArray::fromStdString(icons.dir / "none"));
    EXPECT_TRUE(FolderViewController::getIconRepForFolder(4).isNull());

    const QString tip = "Ctrl + click to exclude subfolders from selection.";
    EXPECT_EQ(account.data(Qt::ToolTipRole).toString(), tip);
    const QModelIndex unknown = t.controller.model()->indexForNode(t["Unknown"]);
    EXPECT_FALSE(unknown.data(Qt::ToolTipRole).isValid());
    t.controller.MarkEmptyChidrenForTreeNode(t.root.get());
    t.controller.invalidateView();
    const QModelIndex inbox = t.controller.model()->indexForNode(t["Inbox"]);
    EXPECT_FALSE(inbox.data(Qt::ToolTipRole).isValid()) << "its only subfolder is hidden";
}

// ---- In a real view -------------------------------------------------------------

struct ShownTree : Tree {
    QTreeView view;

    ShownTree() {
        controller.setFolderView(&view);
        controller.invalidateView();
        view.resize(420, 360);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QRect cell(const char* name) { return view.visualRect(controller.model()->indexForNode((*this)[name])); }
    QPoint box(const char* name) {
        const QRect r = cell(name);
        return QPoint(r.x() + r.height() / 2, r.center().y());
    }
    void click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, at);
    }
    bool expanded(const char* name) { return view.isExpanded(controller.model()->indexForNode((*this)[name])); }
};

TEST(FolderTreeView, ClicksOnRealBoxesChangeTheSelectedFolders) {
    ShownTree t;
    EXPECT_EQ(t.cell("Inbox").height(), 22);
    EXPECT_TRUE(t.expanded("Account") && t.expanded("Inbox") && t.expanded("Archive"));

    t.click(t.box("Inbox"));
    EXPECT_EQ(t.selected(),
              (QStringList{"Root", "Account", "Empty", "Archive", "2019", "Contacts", "Export", "Old", "Unknown"}));
    t.click(t.box("Account"), Qt::ControlModifier);
    EXPECT_EQ(t.selected(), (QStringList{"Root", "Empty", "Archive", "2019", "Contacts", "Export", "Old", "Unknown"}));

    // The caption text toggles like the box; the empty space right of it does not.
    const QRect archive = t.cell("Archive");
    t.click(QPoint(archive.x() + 2 * archive.height() + 10, archive.center().y()));
    EXPECT_FALSE(t["Archive"]->nodeData()->isSelected());
    EXPECT_FALSE(t["2019"]->nodeData()->isSelected());
    t.click(QPoint(archive.right() - 50, archive.center().y()));
    EXPECT_FALSE(t["Archive"]->nodeData()->isSelected());
    EXPECT_EQ(t.view.currentIndex(), t.controller.model()->indexForNode(t["Archive"]));

    // Space on the current row acts as a click.
    QTest::keyClick(t.view.viewport(), Qt::Key_Space);
    EXPECT_TRUE(t["Archive"]->nodeData()->isSelected());
    EXPECT_TRUE(t["2019"]->nodeData()->isSelected());
    QTest::keyClick(t.view.viewport(), Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(t["Archive"]->nodeData()->isSelected());
    EXPECT_TRUE(t["2019"]->nodeData()->isSelected());
}

// A click on a box announces exactly the rows whose box changed, each once,
// in a shown tree of a few thousand rows; the check states after each click
// are those of the rules (the folder and its shown subfolders, Ctrl for the
// folder alone, hidden subfolders untouched).
TEST(FolderTreeView, AClickAnnouncesOnlyTheRowsWhoseBoxChanged) {
    // Root > Year 0..2 > Box y.0..999; Box 1.500 holds three mailboxes;
    // every Box y.n with n % 100 == 7 is empty (count 0).
    auto store = ScriptedStore::create(L"Source", "/Users/a/Exports");
    store->populate(nullptr, nullptr, nullptr, false, true);
    store->root()->setItemCount(-1);
    for (int y = 0; y < 3; ++y) {
        auto year = store->root()->addChild(L"Year " + std::to_wstring(y), qm::FolderTypeGeneric);
        year->setItemCount(-1);
        for (int n = 0; n < 1000; ++n) {
            auto box = year->addChild(L"Box " + std::to_wstring(y) + L"." + std::to_wstring(n));
            box->setItemCount(n % 100 == 7 ? 0 : 1);
            if (y == 1 && n == 500) {
                for (int s = 0; s < 3; ++s)
                    box->addChild(L"Sub " + std::to_wstring(s))->setItemCount(2);
            }
        }
    }
    FolderViewController controller;
    QTreeView view;
    controller.setFolderView(&view);
    const TreeNodePtr root = controller.PopulateTreeForStore(store);
    view.resize(420, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    FolderTreeModel& model = *controller.model();
    QSignalSpy announced(&model, &QAbstractItemModel::dataChanged);

    std::vector<TreeNode*> all;
    std::function<void(TreeNode*)> collect = [&](TreeNode* node) {
        all.push_back(node);
        for (const auto& child : node->allchildren())
            collect(child.get());
    };
    collect(root.get());
    ASSERT_GT(all.size(), 3000u);

    const struct {
        const char* row;
        Qt::KeyboardModifiers modifiers;
        bool hideEmpty;       // ignore empty folders on before the click
        std::size_t changed;  // rows whose box changes
        bool value;           // their state after the click
        int topState;         // combined state of the top row's subtree afterwards
    } clicks[] = {
        {"Box 1.10", Qt::NoModifier, false, 1, false, -1},
        {"Box 1.500", Qt::NoModifier, false, 4, false, -1},
        {"Year 1", Qt::NoModifier, false, 1 + 1000 - 2, false, -1},  // two boxes were off already
        {"Year 1", Qt::NoModifier, false, 1 + 1000 + 3, true, 1},
        {"Root", Qt::ControlModifier, false, 1, false, -1},
        {"Root", Qt::NoModifier, false, 1, true, 1},  // only the top row was off
        {"Root", Qt::NoModifier, false, 1 + 3 + 3000 + 3, false, 0},
        {"Year 2", Qt::NoModifier, true, 1 + 1000 - 10, true, -1},  // ten empty boxes hidden
        {"Box 2.0", Qt::ControlModifier, true, 1, false, -1},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(std::string(c.row) + (c.modifiers ? " with Ctrl" : ""));
        if (c.hideEmpty != controller.ignoreEmptyFolders()) {
            controller.setIgnoreEmptyFolders(c.hideEmpty);
            controller.MarkEmptyChidrenForTreeNode(root.get());
            controller.invalidateView();
        }
        std::map<const TreeNode*, bool> before;
        for (const TreeNode* node : all)
            before[node] = node->nodeData()->isSelected();
        const QModelIndex clicked = model.indexForNode(find(root.get(), QString::fromUtf8(c.row)));
        ASSERT_TRUE(clicked.isValid());
        view.scrollTo(clicked);
        const QRect cell = view.visualRect(clicked);
        announced.clear();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, c.modifiers,
                          QPoint(cell.x() + cell.height() / 2, cell.center().y()));

        std::set<const TreeNode*> changed;
        for (const TreeNode* node : all)
            if (node->nodeData()->isSelected() != before[node]) {
                changed.insert(node);
                EXPECT_EQ(node->nodeData()->isSelected(), c.value);
                EXPECT_TRUE(model.indexForNode(node).isValid()) << "a hidden folder changed";
            }
        EXPECT_EQ(changed.size(), c.changed);
        EXPECT_TRUE(changed.count(model.nodeForIndex(clicked)));
        std::multiset<const TreeNode*> rowsAnnounced;
        for (const QList<QVariant>& signal : announced) {
            const auto first = signal.at(0).toModelIndex();
            const auto last = signal.at(1).toModelIndex();
            ASSERT_EQ(first.parent(), last.parent());
            EXPECT_TRUE(signal.at(2).value<QList<int>>().contains(Qt::CheckStateRole));
            for (int row = first.row(); row <= last.row(); ++row)
                rowsAnnounced.insert(model.nodeForIndex(model.index(row, 0, first.parent())));
        }
        EXPECT_EQ(rowsAnnounced.size(), changed.size()) << "rows announced more than once or unchanged";
        EXPECT_EQ(std::set<const TreeNode*>(rowsAnnounced.begin(), rowsAnnounced.end()), changed);
        EXPECT_LT(announced.size(), 10) << "changed neighbours are announced together";
        EXPECT_EQ(controller.GetSelectedForTreeNode(find(root.get(), QStringLiteral("Root")), qm::FolderTypeAny),
                  c.topState);
    }
}

TEST(FolderTreeView, TogglingIgnoreEmptyFoldersKeepsWhatTheUserCollapsed) {
    ShownTree t;
    t.view.collapse(t.controller.model()->indexForNode(t["Archive"]));
    t.view.collapse(t.controller.model()->indexForNode(t["Export"]));
    t.controller.setIgnoreEmptyFolders(true);
    t.controller.MarkEmptyChidrenForTreeNode(t.root.get());
    t.controller.invalidateView();
    EXPECT_FALSE(t.expanded("Archive"));
    EXPECT_TRUE(t.expanded("Account"));

    t.controller.setIgnoreEmptyFolders(false);
    t.controller.UnMarkEmptyChidrenForTreeNode(t.root.get());
    t.controller.invalidateView();
    EXPECT_FALSE(t.expanded("Archive"));
    EXPECT_FALSE(t.expanded("Export"));
    EXPECT_TRUE(t.expanded("Account"));
    EXPECT_TRUE(t.expanded("Inbox"));
}

TEST(FolderTreeView, TheTreeIsSavedAsAnImageForReview) {
    TestIcons icons;
    ShownTree t;
    t.library.store->root()
        ->addChild(L"A mailbox whose name is far too long for the column it is shown in")
        ->setItemCount(123456);
    t.library.store->root()->addChild(L"Calendar", qm::FolderTypeCalendar)->setItemCount(9);
    t.root = t.controller.PopulateTreeForStore(t.library.store);
    t.click(t.box("Inbox"));
    t.view.setCurrentIndex(t.controller.model()->indexForNode(t["Archive"]));
    const QImage image = t.view.grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString path = QStringLiteral(BRINDLEMARK_BUILD_DIR "/apptree-folder-tree.png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
}

}  // namespace
