#pragma once

#include <cstdint>
#include <string>

namespace QuorvelMIMEEngineCommon {

// Item file name templates of the package's contacts and calendar folders.
inline constexpr const wchar_t* kEntourageContactTemplate = L"OUTLOOKEXPORTEDADR00000000";
inline constexpr const wchar_t* kEntourageCalendarTemplate = L"OUTLOOKEXPORTEDCAL00000000";

// The template with its last characters replaced by the index's decimal
// digits, each moved up by 17 ('0'..'9' become 'A'..'J'):
// ("...ADR00000000", 12) gives "...ADR000000BC". Indices of more digits than
// the template's zero run replace as many characters as they have digits, so
// every index keeps a name of its own; a negative index counts as 0.
std::wstring encodeIndexSuffix(const std::wstring& tmpl, int64_t index);

// Writes the package files into the package directory: "Archive.xml" (HFS
// type 'TEXT', creator 'OPIM', where the file system keeps the codes),
// "Contents/Info.plist" and "Contents/PkgInfo", copied from the resources
// "Entourage_Archive" (xml), "Entourage_Info" (plist) and "Entourage_PkgInfo".
// A file that exists already is left as it is; the codes of Archive.xml are
// set again. Throws std::runtime_error naming the template when a template
// cannot be found or copied, so that an export never ends with a package
// that lacks one.
void createEntourageArchivePackage(const std::string& packagePath);

}  // namespace QuorvelMIMEEngineCommon
