#pragma once

#include "engine/itemfiles/ItemFileFolder.h"

#include <boost/filesystem/path.hpp>

#include <string_view>

namespace QuorvelMIMEEngineCommon {

// The fixed frame of every calendar file this engine writes. The header
// carries no line end after "//EN": the first event follows it directly and
// the trailer brings its own leading line end.
inline constexpr std::string_view kCalendarHeader =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPROD-ID:-//com.quorvel.converter//EN";
inline constexpr std::string_view kCalendarTrailer = "\r\nEND:VCALENDAR\r\n";

// A directory whose .ics files are the folder's calendar items. As a target it
// writes each event into a framed .ics file of its own or, in
// single-calendar-file mode, every event of the folder into one file named
// after the folder, framed once.
class ICSAssetFolder : public ItemFileFolder {
public:
    ICSAssetFolder(const std::string& path, std::weak_ptr<IAssetStoreMutable> store,
                   const std::shared_ptr<AssetFolderBase>& parent, bool singleCalendarFile, bool appendMode);

    bool singleCalendarFile() const { return m_singleCalendarFile; }

    // IAssetFolderMutable
    ExportSummary exportAssetsFrom(const std::shared_ptr<IAssetFolder>& source,
                                   const std::shared_ptr<IProgressPresenter>& presenter,
                                   const std::shared_ptr<ILogger>& logger, const std::shared_ptr<ICancelable>& cancel,
                                   ExportSummary summary) override;
    int32_t writeAssetFile(const std::shared_ptr<IAsset>& item, const std::shared_ptr<IProgressPresenter>& presenter,
                           const std::shared_ptr<ILogger>& logger, const std::shared_ptr<ICancelable>& cancel) override;
    // Single-calendar-file mode: "<folder name>.ics" (item may be empty);
    // otherwise "<item name, sanitised>_<itemCount + 1>.ics".
    std::wstring itemFileName(const std::shared_ptr<IAsset>& item) override;

protected:
    std::shared_ptr<IAsset> makeItem() override;
    std::shared_ptr<AssetFolderBase> makeChildFolder(const std::string& directory) override;

private:
    // Makes the folder's calendar file ready for more events before a copy.
    void openCalendarFile(const boost::filesystem::path& file);

    bool m_singleCalendarFile;
};

}  // namespace QuorvelMIMEEngineCommon
