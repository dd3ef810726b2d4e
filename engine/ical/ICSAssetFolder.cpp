#include "engine/ical/ICSAssetFolder.h"

#include "engine/ical/ICSCalendarEventAsset.h"
#include "engine/itemfiles/ItemFiles.h"
#include "engine/model/AssetCodes.h"
#include "util/Utf8.h"

#include <boost/filesystem/fstream.hpp>

#include <sstream>
#include <vector>

namespace fs = boost::filesystem;

namespace QuorvelMIMEEngineCommon {

namespace {

void appendBytes(const fs::path& file, std::string_view bytes) {
    fs::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// True when the file's last bytes are exactly the calendar trailer.
bool endsWithTrailer(const fs::path& file, uintmax_t size) {
    if (size < kCalendarTrailer.size()) return false;
    fs::ifstream in(file, std::ios::binary);
    if (!in) return false;
    in.seekg(static_cast<std::streamoff>(size - kCalendarTrailer.size()));
    std::string tail(kCalendarTrailer.size(), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    return in.gcount() == static_cast<std::streamsize>(tail.size()) && tail == kCalendarTrailer;
}

}  // namespace

ICSAssetFolder::ICSAssetFolder(const std::string& path, std::weak_ptr<IAssetStoreMutable> store,
                               const std::shared_ptr<AssetFolderBase>& parent, bool singleCalendarFile, bool appendMode)
    : ItemFileFolder(path, std::move(store), parent, appendMode, FolderTypeCalendar, L".ics"),
      m_singleCalendarFile(singleCalendarFile) {}

std::shared_ptr<IAsset> ICSAssetFolder::makeItem() { return std::make_shared<ICSCalendarEventAsset>(); }

std::shared_ptr<AssetFolderBase> ICSAssetFolder::makeChildFolder(const std::string& directory) {
    return std::make_shared<ICSAssetFolder>(directory, m_store, shared_from_this(), m_singleCalendarFile, false);
}

int32_t ICSAssetFolder::writeAssetFile(const std::shared_ptr<IAsset>& item, const std::shared_ptr<IProgressPresenter>&,
                                       const std::shared_ptr<ILogger>&, const std::shared_ptr<ICancelable>&) {
    int32_t result = WriteOk;
    const auto event = std::dynamic_pointer_cast<ICalendarEventAsset>(item);
    if (item && !event) {
        result = WriteFailed;  // not a calendar event: nothing this folder can write
    } else if (event && event->hasContent()) {
        std::vector<std::shared_ptr<std::stringstream>> events;
        const bool ok = event->writeEvents(events, m_singleCalendarFile);
        result = ok ? WriteOk : WriteFailed;
        if (ok) {
            for (const auto& text : events) {
                const std::wstring fileName = itemFileName(item);
                // One file per event: never append to a file that is already there.
                const fs::path file = m_singleCalendarFile ? fs::path(m_path) / wideToPath(fileName)
                                                           : freeItemFilePath(fs::path(m_path), fileName);
                fs::ofstream out(file, std::ios::binary | std::ios::app);
                if (!out) {
                    result = WriteCouldNotOpen;
                    continue;
                }
                const std::string bytes = text ? text->str() : std::string();
                if (!m_singleCalendarFile)
                    out.write(kCalendarHeader.data(), static_cast<std::streamsize>(kCalendarHeader.size()));
                out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                if (!m_singleCalendarFile)
                    out.write(kCalendarTrailer.data(), static_cast<std::streamsize>(kCalendarTrailer.size()));
                out.close();
                if (out.fail()) result = WriteFailed;
                ++m_itemCount;
            }
        }
    }
    takeItemTypeWhenFilled();
    return result;
}

void ICSAssetFolder::openCalendarFile(const fs::path& file) {
    boost::system::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (ec || !fs::exists(status)) {
        appendBytes(file, kCalendarHeader);
        return;
    }
    const uintmax_t size = fs::file_size(file, ec);
    if (ec) return;  // cannot be examined: the events are appended as they come
    if (size == 0) {
        appendBytes(file, kCalendarHeader);
    } else if (!appendMode()) {
        // Another calendar already fills the file: start a second one after it.
        appendBytes(file, kCalendarHeader);
    } else if (endsWithTrailer(file, size)) {
        // Reopen our own calendar: cut its trailer, the events go before a new one.
        fs::resize_file(file, size - kCalendarTrailer.size(), ec);
    }
    // A file that does not end with the trailer lost it in an interrupted copy:
    // its calendar is still open, and nothing of it is cut.
}

ExportSummary ICSAssetFolder::exportAssetsFrom(const std::shared_ptr<IAssetFolder>& source,
                                               const std::shared_ptr<IProgressPresenter>& presenter,
                                               const std::shared_ptr<ILogger>& logger,
                                               const std::shared_ptr<ICancelable>& cancel, ExportSummary) {
    if (!m_singleCalendarFile)
        return AssetFolderBase::exportAssetsFrom(source, presenter, logger, cancel, ExportSummary{});

    const fs::path file = fs::path(m_path) / wideToPath(itemFileName(nullptr));
    openCalendarFile(file);
    ExportSummary result;
    try {
        result = AssetFolderBase::exportAssetsFrom(source, presenter, logger, cancel, ExportSummary{});
    } catch (...) {
        appendBytes(file, kCalendarTrailer);  // keep the file a closed calendar
        throw;
    }
    appendBytes(file, kCalendarTrailer);
    return result;
}

std::wstring ICSAssetFolder::itemFileName(const std::shared_ptr<IAsset>& item) {
    if (m_singleCalendarFile) return ownName() + L".ics";
    return numberedFileName(item);
}

}  // namespace QuorvelMIMEEngineCommon
