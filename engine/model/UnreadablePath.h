#pragma once
// A part of a source that exists but could not be read: a directory that
// could not be listed, an entry whose kind could not be read. Nothing of it
// is dropped in silence: a store's load keeps it on the folder it belongs to
// (IAssetFolder::unreadablePaths), the front end tells the user after the
// load, and an export whose selection holds that folder names it in the
// brief text and the detailed log and ends completed with errors.

#include <string>

namespace QuorvelMIMEEngineCommon {

struct UnreadablePath {
    std::string path;    // narrow UTF-8 file-system path
    std::string reason;  // the system's words for the failure ("Permission denied")

    friend bool operator==(const UnreadablePath&, const UnreadablePath&) = default;
};

// The log line of a directory that could not be read, as the export writes it
// to both logs: "\r\nError while reading folder: <path> (<reason>)".
std::wstring unreadableFolderLogText(const UnreadablePath& unreadable);

}  // namespace QuorvelMIMEEngineCommon
