#include "engine/applemail/EmlxFile.h"

#include <pugixml.hpp>

#include <climits>
#include <cstdlib>

namespace QuorvelMIMEEngineCommon {

namespace {

bool isEmlxSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

long parseEmlxByteCount(const char* line, std::size_t length) {
    std::size_t begin = 0;
    std::size_t end = length;
    while (begin < end && isEmlxSpace(line[begin])) ++begin;
    while (end > begin && isEmlxSpace(line[end - 1])) --end;
    std::size_t i = begin;
    bool negative = false;
    if (i < end && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    long value = 0;
    for (; i < end && line[i] >= '0' && line[i] <= '9'; ++i) {
        const int digit = line[i] - '0';
        if (!negative) {
            if (value > (LONG_MAX - digit) / 10) return LONG_MAX;
            value = value * 10 + digit;
        } else {
            if (value < (LONG_MIN + digit) / 10) return LONG_MIN;
            value = value * 10 - digit;
        }
    }
    return value;
}

bool parseEmlxPropertyList(const char* text, std::size_t length, std::map<std::string, std::string>& values) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text, length)) return false;
    const pugi::xml_node dict = doc.child("plist").child("dict");
    pugi::xml_node node = dict.first_child();
    while (node) {
        if (node.type() == pugi::node_element && std::string(node.name()) == "key") {
            const pugi::xml_node value = node.next_sibling();
            values[node.text().get()] = value ? value.text().get() : "";
            node = value ? value.next_sibling() : value;
        } else {
            node = node.next_sibling();
        }
    }
    return true;
}

bool emlxFlagsMarkRead(const std::string& flagsValue) {
    const unsigned long long flags = std::strtoull(flagsValue.c_str(), nullptr, 10);
    return (flags & 1ULL) != 0;
}

}  // namespace QuorvelMIMEEngineCommon
