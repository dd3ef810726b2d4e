// The CPU time of one click on a box of the folder tree, the way a user
// clicks it: the real QTreeView with the folder view controller's model and
// cell, shown on the offscreen platform, a mouse click through QTest on the
// view's viewport, then the events it posts (the repaint) handled.
//
// Two layouts of N mailboxes below the store's root folder: "flat", all N
// side by side (a folder of N mailbox exports), and "grouped", in containers
// of 100 (a container per year or client). Two clicks are timed for each:
// on one mailbox in the middle of the list (scrolled to), and on the top row,
// whose click changes every row below it. Each figure is the median of
// several clicks (the box is clicked on and off in turn); the last column is
// the top row's figure per row, which stays flat when the cost grows linearly.
//
// Usage: foldertree_click_bench [N ...]   (default 5000 10000 20000 40000)

#include "app/tree/FolderViewController.h"
#include "tests/support/EngineDoubles.h"

#include <QApplication>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace brindlemark::app;
using brindlemark::testsupport::ScriptedStore;
namespace qm = QuorvelMIMEEngineCommon;

namespace {

constexpr int GroupSize = 100;
constexpr int Clicks = 7;

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::shared_ptr<ScriptedStore> makeStore(int mailboxes, bool grouped) {
    auto store = ScriptedStore::create(L"Exports", "/Users/a/Exports");
    store->populate(nullptr, nullptr, nullptr, false, true);
    auto root = store->root();
    root->setItemCount(-1);
    std::shared_ptr<brindlemark::testsupport::ScriptedFolder> group = root;
    for (int i = 0; i < mailboxes; ++i) {
        if (grouped && i % GroupSize == 0) {
            group = root->addChild(L"Group " + std::to_wstring(i / GroupSize), qm::FolderTypeGeneric);
            group->setItemCount(-1);
        }
        group->addChild(L"Mailbox " + std::to_wstring(i))->setItemCount(1);
    }
    return store;
}

// Median CPU seconds of a click on the row's box (toggled on and off in turn).
double timeClicks(QTreeView& view, FolderTreeModel& model, const QModelIndex& index, bool& stateOk) {
    std::vector<double> times;
    TreeNode* node = model.nodeForIndex(index);
    for (int i = 0; i < Clicks; ++i) {
        view.scrollTo(index, QAbstractItemView::PositionAtCenter);
        QApplication::processEvents();
        const QRect cell = view.visualRect(index);
        const bool before = node->nodeData()->isSelected();
        const double start = cpuSeconds();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(cell.x() + cell.height() / 2, cell.center().y()));
        QApplication::processEvents();
        times.push_back(cpuSeconds() - start);
        stateOk = stateOk && node->nodeData()->isSelected() != before;
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(GroupSize, std::atoi(argv[i])));
    if (sizes.empty()) sizes = {5000, 10000, 20000, 40000};

    std::printf("%8s %9s %8s %12s %12s %14s\n", "layout", "mailboxes", "rows", "mailbox ms", "top row ms",
                "top row us/row");
    for (const bool grouped : {false, true}) {
        for (int mailboxes : sizes) {
            auto store = makeStore(mailboxes, grouped);
            QTreeView view;
            view.resize(700, 800);
            FolderViewController controller;
            controller.setFolderView(&view);
            controller.PopulateTreeForStore(store);
            view.show();
            QApplication::processEvents();

            FolderTreeModel& model = *controller.model();
            const QModelIndex top = model.index(0, 0);
            const int groups = grouped ? model.rowCount(top) : 0;
            const QModelIndex mailbox = grouped ? model.index(GroupSize / 2, 0, model.index(groups / 2, 0, top))
                                                : model.index(mailboxes / 2, 0, top);
            const int rows = 1 + groups + mailboxes;

            bool stateOk = true;
            const double mailboxClick = timeClicks(view, model, mailbox, stateOk);
            const double topClick = timeClicks(view, model, top, stateOk);
            std::printf("%8s %9d %8d %12.2f %12.2f %14.3f%s\n", grouped ? "grouped" : "flat", mailboxes, rows,
                        mailboxClick * 1e3, topClick * 1e3, topClick * 1e6 / rows,
                        stateOk ? "" : "  (a click did not toggle its box)");
            std::fflush(stdout);
            controller.clear();
        }
    }
    return 0;
}
