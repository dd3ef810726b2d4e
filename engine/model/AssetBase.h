#pragma once

#include "engine/model/IAsset.h"

#include <string>
#include <utility>

namespace QuorvelMIMEEngineCommon {

// Base classes holding the state every item of a kind shares. Concrete items
// fill the members when they are made (directly, or through the setters).
// A new item has an empty description and name and, for e-mails, isRead false.

class EmailAssetBase : public IEmailAsset {
public:
    std::wstring description() const override { return m_description; }
    std::wstring name() const override { return m_name; }
    bool isRead() const override { return m_isRead; }

    void setDescription(std::wstring text) { m_description = std::move(text); }
    void setName(std::wstring text) { m_name = std::move(text); }
    void setRead(bool read) { m_isRead = read; }

protected:
    std::wstring m_description;
    std::wstring m_name;
    bool m_isRead = false;
};

class ContactAssetBase : public IContactAsset {
public:
    std::wstring description() const override { return m_description; }
    std::wstring name() const override { return m_name; }

    void setDescription(std::wstring text) { m_description = std::move(text); }
    void setName(std::wstring text) { m_name = std::move(text); }

protected:
    std::wstring m_description;
    std::wstring m_name;
};

class CalendarAssetBase : public ICalendarEventAsset {
public:
    std::wstring description() const override { return m_description; }
    std::wstring name() const override { return m_name; }

    void setDescription(std::wstring text) { m_description = std::move(text); }
    void setName(std::wstring text) { m_name = std::move(text); }

protected:
    std::wstring m_description;
    std::wstring m_name;
};

}  // namespace QuorvelMIMEEngineCommon
