#include "engine/model/PstMessageConversion.h"

#include <atomic>

namespace QuorvelMIMEEngineCommon {

namespace {

std::atomic<PstMessageConversion> installedConversion{nullptr};

}  // namespace

void setPstMessageConversion(PstMessageConversion conversion) { installedConversion.store(conversion); }

PstMessageConversion pstMessageConversion() { return installedConversion.load(); }

}  // namespace QuorvelMIMEEngineCommon
