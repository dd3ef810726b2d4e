#include "platform/mimekit/CkByteData.h"

#include <fstream>
#include <iterator>

CkByteData::CkByteData() = default;
CkByteData::~CkByteData() = default;

void CkByteData::put_Utf8(bool utf8) { m_utf8 = utf8; }
bool CkByteData::get_Utf8() const { return m_utf8; }

bool CkByteData::loadFile(const char* path) {
    m_bytes.clear();
    if (!path) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    in.seekg(0, std::ios::beg);
    m_bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(m_bytes.data(), size)) {
        m_bytes.clear();
        return false;
    }
    return true;
}

std::size_t CkByteData::getSize() const { return m_bytes.size(); }

const unsigned char* CkByteData::getData() const { return reinterpret_cast<const unsigned char*>(m_bytes.data()); }

unsigned char CkByteData::getByte(std::size_t index) const {
    return index < m_bytes.size() ? static_cast<unsigned char>(m_bytes[index]) : 0;
}

void CkByteData::append2(const void* data, std::size_t size) {
    if (data && size) m_bytes.append(static_cast<const char*>(data), size);
}

void CkByteData::clear() { m_bytes.clear(); }

std::string_view CkByteData::view() const { return m_bytes; }
