// An ordered list of UTF-8 strings.
#pragma once

#include <string>
#include <vector>

class CkString;

class CkStringArray {
public:
    CkStringArray();
    ~CkStringArray();

    int get_Count() const;
    // The string at index (from 0), owned by the array; null when out of range.
    const char* getString(int index) const;
    bool GetString(int index, CkString& out) const;
    void Append(const char* utf8);
    void AppendN(const char* bytes, std::size_t size);

private:
    std::vector<std::string> m_items;
};
