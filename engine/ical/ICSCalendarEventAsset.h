#pragma once

#include "engine/model/AssetBase.h"

#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// A calendar event found as an .ics file of a calendar folder. It reads
// nothing from its file: description and name stay empty and it cannot yet
// produce event text (no source of the application yields calendar events).
class ICSCalendarEventAsset : public CalendarAssetBase {
public:
    bool hasContent() const override { return true; }
    bool writeEvents(std::vector<std::shared_ptr<std::stringstream>>&, bool) override {
        throw std::runtime_error("Not implemented.");
    }
    void reservedOperation() override { throw std::runtime_error("Not implemented."); }
};

}  // namespace QuorvelMIMEEngineCommon
