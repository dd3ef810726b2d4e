#pragma once

#include "engine/model/IAsset.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace QuorvelMIMEEngineCommon {

// One item produced by a folder's enumeration (nextAsset), with its weight in
// progress units. An empty pointer in place of a result means "no more items".
class IAssetQueryResult {
public:
    virtual ~IAssetQueryResult() = default;
    virtual std::shared_ptr<IAsset> asset() const = 0;
    virtual int64_t size() const = 0;
};

class AssetQueryResult : public IAssetQueryResult {
public:
    AssetQueryResult(std::shared_ptr<IAsset> asset, int64_t size) : m_asset(std::move(asset)), m_size(size) {}

    std::shared_ptr<IAsset> asset() const override { return m_asset; }
    int64_t size() const override { return m_size; }

private:
    std::shared_ptr<IAsset> m_asset;
    int64_t m_size;
};

}  // namespace QuorvelMIMEEngineCommon
