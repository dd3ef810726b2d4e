#pragma once

#include "engine/model/AssetBase.h"

#include <ostream>
#include <stdexcept>

namespace QuorvelMIMEEngineCommon {

// A contact found as a .vcf file of a contacts folder. It reads nothing from
// its file: description and name stay empty and it cannot yet write a vCard
// (no source of the application yields contacts).
class VCFContactAsset : public ContactAssetBase {
public:
    bool hasContent() const override { return true; }
    bool writeVCard(std::ostream&, int) override { throw std::runtime_error("Not implemented."); }
    void reservedOperation() override { throw std::runtime_error("Not implemented."); }
};

}  // namespace QuorvelMIMEEngineCommon
