#include "engine/export/ExportRun.h"

#include "engine/export/ExportDriver.h"
#include "engine/export/QuorvelLogger.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include <stdexcept>

namespace QuorvelMIMEEngineCommon {

namespace {

namespace fs = boost::filesystem;
namespace errc = boost::system::errc;

const wchar_t kRootName[] = L"Brindlemark";
const char kLogFileName[] = "Detailed Log Report.txt";
// Names taken between the look-up and the creation before the run gives up.
constexpr int kRootAttempts = 100;

const wchar_t kUnknownError[] = L"\r\nUnknown error occurred during conversion.";
const wchar_t kFailedLine[] = L"\r\nOperation failed.";

// Makes a new folder "Brindlemark" or "Brindlemark (N)" directly inside the
// destination and returns its path; on failure returns the empty string and
// the reason in error.
std::string makeNewRoot(const std::string& destination, boost::system::error_code& error) {
    if (destination.empty()) {
        error = errc::make_error_code(errc::no_such_file_or_directory);
        return {};
    }
    for (int attempt = 0; attempt < kRootAttempts; ++attempt) {
        std::string candidate;
        try {
            candidate = makeUniquePath(destination, kRootName, L"");
        } catch (const fs::filesystem_error& e) {
            error = e.code();
            return {};
        }
        error.clear();
        if (fs::create_directory(candidate, error)) {
            return candidate;
        }
        // Not made and no error: a folder of that name appeared since the
        // look-up. A file or link that appeared gives "file exists". Both
        // send the run on to the next name.
        if (error && error != errc::file_exists) {
            return {};
        }
    }
    error = errc::make_error_code(errc::file_exists);
    return {};
}

std::wstring rootFailureText(const std::string& destination, const boost::system::error_code& error) {
    return L"\r\nThe export folder could not be created in: " + utf8ToWide(destination) + L"\r\nReason: " +
           utf8ToWide(error.message()) + kFailedLine;
}

}  // namespace

ExportRunResult runExport(const ExportRunSettings& settings, const std::vector<std::shared_ptr<IAssetFolder>>& folders,
                          const std::shared_ptr<IProgressPresenter>& presenter,
                          const std::shared_ptr<ICancelable>& cancel, const OutputStoreProviderMaker& makeProvider) {
    ExportRunResult result;
    result.summary.status = ExportFailed;
    try {
        boost::system::error_code error;
        result.root = makeNewRoot(settings.destination, error);
        if (result.root.empty()) {
            result.briefText = rootFailureText(settings.destination, error);
            return result;
        }
        result.logPath = (fs::path(result.root) / kLogFileName).string();

        auto logger = std::make_shared<QuorvelLogger>(result.logPath);
        result.logOpened = logger->isLogFileOpen();
        try {
            // The provider and its target stores are released at the end of
            // this block, before the logger closes the log.
            std::shared_ptr<IOutputStoreProvider> provider;
            if (makeProvider) {
                provider =
                    makeProvider(settings.targetFormat, result.root, settings.mergeContacts, settings.mergeCalendar);
            }
            if (!provider) {
                throw std::runtime_error("no output store provider");
            }
            result.summary = exportSelectedFolders(presenter, folders, logger, cancel, provider);
        } catch (...) {
            result.summary = ExportSummary{};
            result.summary.status = ExportFailed;
            logger->logMessage(kUnknownError, true, true);
            logger->logMessage(kFailedLine, true, true);
        }
        // The log's last bytes are written now, so a write that fails there
        // is in the brief text the report shows.
        logger->close();
        result.briefText = logger->briefText();
    } catch (...) {
        // Only allocation can fail here; the status already tells.
        result.summary = ExportSummary{};
        result.summary.status = ExportFailed;
    }
    return result;
}

}  // namespace QuorvelMIMEEngineCommon
