#pragma once
// A part of a source that exists but could not be read: a directory that
// could not be listed, an entry whose kind could not be read. Nothing of it
// is dropped in silence: a store's load keeps it on the folder it belongs to
// (IAssetFolder::unreadablePaths), the front end tells the user after the
// load, and an export whose selection holds that folder names it in the
// brief text and the detailed log and ends completed with errors.
//
// What one item is read from (its message file, the files and directories
// its message is completed from) and could not be read while the item was
// made, or not read whole (a message file that ends before its message
// does), stays with the item (IAsset::unreadablePaths, UnreadableItemPath): the
// export names it with the item, in both logs, and ends the folder's copy
// completed with errors.

#include <string>

namespace QuorvelMIMEEngineCommon {

struct UnreadablePath {
    std::string path;  // narrow UTF-8 file-system path
    // The system's words for the failure ("Permission denied"); for a file
    // an item's message is cut short in, the sizes that tell it.
    std::string reason;

    friend bool operator==(const UnreadablePath&, const UnreadablePath&) = default;
};

// The log line of a directory that could not be read, as the export writes it
// to both logs: "\r\nError while reading folder: <path> (<reason>)".
std::wstring unreadableFolderLogText(const UnreadablePath& unreadable);

// The log line of a file that could not be opened or read, as the export
// writes it to both logs: "\r\nError while reading file: <path> (<reason>)".
std::wstring unreadableFileLogText(const UnreadablePath& unreadable);

// A file or directory an item is read from that exists but could not be read.
struct UnreadableItemPath {
    UnreadablePath unreadable;
    bool directory = false;  // a directory the item's files are looked for in; else a file

    friend bool operator==(const UnreadableItemPath&, const UnreadableItemPath&) = default;
};

// Its log line: unreadableFolderLogText for a directory, else
// unreadableFileLogText.
std::wstring unreadableLogText(const UnreadableItemPath& unreadable);

}  // namespace QuorvelMIMEEngineCommon
