#include "engine/model/UnreadablePath.h"

#include "util/Utf8.h"

namespace QuorvelMIMEEngineCommon {

std::wstring unreadableFolderLogText(const UnreadablePath& unreadable) {
    return L"\r\nError while reading folder: " + utf8ToWide(unreadable.path) + L" (" + utf8ToWide(unreadable.reason) +
           L")";
}

std::wstring unreadableFileLogText(const UnreadablePath& unreadable) {
    return L"\r\nError while reading file: " + utf8ToWide(unreadable.path) + L" (" + utf8ToWide(unreadable.reason) +
           L")";
}

std::wstring unreadableLogText(const UnreadableItemPath& unreadable) {
    return unreadable.directory ? unreadableFolderLogText(unreadable.unreadable)
                                : unreadableFileLogText(unreadable.unreadable);
}

}  // namespace QuorvelMIMEEngineCommon
