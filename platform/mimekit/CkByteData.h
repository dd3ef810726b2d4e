// A byte buffer of the MIME kit layer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class CkByteData {
public:
    CkByteData();
    ~CkByteData();

    // Paths given to this object are UTF-8; recorded for the kit's call shape.
    void put_Utf8(bool utf8);
    bool get_Utf8() const;

    // Replaces the contents with the whole file; false (contents emptied) when
    // the file cannot be read.
    bool loadFile(const char* path);

    std::size_t getSize() const;
    // The bytes, valid until this object changes; never null.
    const unsigned char* getData() const;
    // The byte at index; 0 when out of range.
    unsigned char getByte(std::size_t index) const;

    void append2(const void* data, std::size_t size);
    void clear();

    std::string_view view() const;

private:
    std::string m_bytes;
    bool m_utf8 = false;
};
