#pragma once
// Test doubles for the target formats: calendar events and contacts that
// produce given text, and the shared test-support names the tests use.

#include "engine/model/AssetBase.h"
#include "engine/model/AssetCodes.h"
#include "engine/model/AssetFolderBase.h"
#include "engine/model/AssetStoreBase.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace targets_test {

using namespace QuorvelMIMEEngineCommon;

// A calendar item that yields the given event texts (or fails).
class FakeEvent : public CalendarAssetBase {
public:
    explicit FakeEvent(std::vector<std::string> events, std::wstring itemName = L"", bool ok = true)
        : m_events(std::move(events)), m_ok(ok) {
        m_name = std::move(itemName);
    }
    bool hasContent() const override { return true; }
    bool writeEvents(std::vector<std::shared_ptr<std::stringstream>>& out, bool) override {
        if (!m_ok) return false;
        for (const auto& e : m_events)
            out.push_back(std::make_shared<std::stringstream>(e));
        return true;
    }
    void reservedOperation() override { throw std::runtime_error("Not implemented."); }

private:
    std::vector<std::string> m_events;
    bool m_ok;
};

// A contact that writes the given vCard text (or fails).
class FakeContact : public ContactAssetBase {
public:
    explicit FakeContact(std::string card, std::wstring itemName = L"", bool ok = true)
        : m_card(std::move(card)), m_ok(ok) {
        m_name = std::move(itemName);
    }
    bool hasContent() const override { return true; }
    bool writeVCard(std::ostream& out, int option) override {
        lastOption = option;
        if (!m_ok) return false;
        out << m_card;
        return true;
    }
    void reservedOperation() override { throw std::runtime_error("Not implemented."); }
    int lastOption = -1;

private:
    std::string m_card;
    bool m_ok;
};

// Shared helpers of the target tests.
namespace tt = brindlemark::testsupport;
using tt::RecordingCancel;
using tt::RecordingLogger;
using tt::ScriptedEmail;
using tt::ScriptedFolder;
using tt::ScriptedStore;
using tt::TempDirTest;

inline void writeFile(const boost::filesystem::path& file, const std::string& bytes) {
    tt::writeBytesFile(file, bytes);
}
inline std::string readFile(const boost::filesystem::path& file) { return tt::readBytesFile(file); }

}  // namespace targets_test
