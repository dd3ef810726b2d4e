#pragma once

#include <string>

namespace QuorvelMIMEEngineCommon {

// Turns an item or folder name into something that can stand in a file name:
//  1. longer than 32 characters: the first 32 followed by "...";
//  2. starting with ".": "_" put in front;
//  3. every ":" becomes "_";
//  4. every "/" becomes U+2215 DIVISION SLASH;
//  5. every control character (U+0000 to U+001F, U+007F) becomes "_".
std::wstring sanitizeItemName(std::wstring name);

}  // namespace QuorvelMIMEEngineCommon
