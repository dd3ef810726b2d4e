#include "platform/mimekit/CkStringArray.h"

#include "platform/mimekit/CkString.h"

CkStringArray::CkStringArray() = default;
CkStringArray::~CkStringArray() = default;

int CkStringArray::get_Count() const { return static_cast<int>(m_items.size()); }

const char* CkStringArray::getString(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return nullptr;
    return m_items[static_cast<std::size_t>(index)].c_str();
}

bool CkStringArray::GetString(int index, CkString& out) const {
    out.clear();
    if (index < 0 || static_cast<std::size_t>(index) >= m_items.size()) return false;
    const auto& s = m_items[static_cast<std::size_t>(index)];
    out.appendN(s.data(), s.size());
    return true;
}

void CkStringArray::Append(const char* utf8) { m_items.emplace_back(utf8 ? utf8 : ""); }

void CkStringArray::AppendN(const char* bytes, std::size_t size) { m_items.emplace_back(bytes, size); }
