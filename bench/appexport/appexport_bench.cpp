// Exports every mailbox of an Apple Mail library twice, alternating, each
// time into a new root below OUTPUT_DIR: through the application (the main
// window on the offscreen platform, its progress sheet with the coalesced
// posts, the worker runner and the workflow state; timed from doExport to the
// end of the step) and through the export function alone (runExport with no
// presenter). Prints one line per run and the ratio of the medians.
//
// Usage: appexport_bench LIBRARY OUTPUT_DIR [mbox|eml] [ROUNDS]

#include "app/ApplicationRoot.h"
#include "app/defaults/UserDefaults.h"
#include "app/export/ProgressViewController.h"
#include "app/platform/Opener.h"
#include "app/state/AppStateData.h"
#include "app/store/StoreContentViewController.h"
#include "app/workers/WorkerRunner.h"
#include "engine/export/ExportRun.h"
#include "engine/sources/MailSourceStore.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMainWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qm = QuorvelMIMEEngineCommon;
using namespace brindlemark::app;

namespace {

// An opener that opens nothing: the benchmark shows no guide.
class NoOpener : public IOpener {
public:
    void openFile(const QString&, QObject*, Answer answer) override { answer(true); }
    void openUrl(const QUrl&, QObject*, Answer answer) override { answer(true); }
    void revealPath(const QString&, QObject*, Answer answer) override { answer(true); }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 3 || (argc > 3 && std::strcmp(argv[3], "mbox") != 0 && std::strcmp(argv[3], "eml") != 0)) {
        std::fprintf(stderr, "usage: %s LIBRARY OUTPUT_DIR [mbox|eml] [ROUNDS]\n", argv[0]);
        return 2;
    }
    const QString library = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[2]);
    const int target =
        argc > 3 && std::strcmp(argv[3], "eml") == 0 ? qm::TargetFormatEmlMirrored : qm::TargetFormatMbox;
    const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    QDir().mkpath(output);

    const qm::MailSourceLoad source = qm::loadMailSource(library.toStdString(), nullptr, nullptr);
    if (source.result != qm::PopulateOk) {
        std::fprintf(stderr, "the library did not load\n");
        return 1;
    }

    QTemporaryDir settings;
    UserDefaults defaults(settings.filePath(QStringLiteral("settings.ini")));
    defaults.setBool(QStringLiteral("licenseAgreed"), true);
    ApplicationRoot root(ApplicationRoot::Options{&defaults, std::make_shared<NoOpener>(), [] {}});
    root.mainWindow().show();
    root.state().setString(QString::fromLatin1(AppStateKeys::MailFolderPath), library);
    root.state().setInteger(QString::fromLatin1(AppStateKeys::SourceFormatKey), source.storeKind);
    root.storeContentViewController().showStore(source.store);
    const SelectedItemList items = root.storeContentViewController().getSelectedItems();

    std::vector<double> gui, function;
    for (int round = 0; round < rounds; ++round) {
        // Through the window.
        root.state().setObject(QString::fromLatin1(AppStateKeys::SelectedItems), items);
        root.state().setInteger(QString::fromLatin1(AppStateKeys::TargetFormatKey), target);
        root.state().setString(QString::fromLatin1(AppStateKeys::ExportPath), output);
        QEventLoop loop;
        QObject::connect(&root.progressViewController(), &ProgressViewController::stepCompleted, &loop,
                         &QEventLoop::quit);
        auto start = std::chrono::steady_clock::now();
        if (!root.progressViewController().doExport(&root.mainWindow(), root.state(), root.workerRunner())) {
            std::fprintf(stderr, "the export did not start\n");
            return 1;
        }
        loop.exec();
        gui.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const qint64 status = root.state().integer(QString::fromLatin1(AppStateKeys::ExportResult));

        // The export function alone.
        qm::ExportRunSettings settingsOfRun;
        settingsOfRun.destination = output.toStdString();
        settingsOfRun.targetFormat = target;
        start = std::chrono::steady_clock::now();
        const qm::ExportRunResult result =
            qm::runExport(settingsOfRun, ProgressViewController::foldersOf(items), nullptr, nullptr);
        function.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::printf("round=%d gui_s=%.3f gui_status=%lld function_s=%.3f function_status=%d processed=%lld\n", round,
                    gui.back(), static_cast<long long>(status), function.back(), result.summary.status,
                    static_cast<long long>(result.summary.processedCount));
        std::fflush(stdout);
    }
    std::printf("median gui_s=%.3f function_s=%.3f gui/function=%.3f\n", median(gui), median(function),
                median(gui) / median(function));
    return 0;
}
