#pragma once

#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

class IAssetFolder;
class IAssetFolderMutable;

// The target side of one export: maps each source folder to the folder that
// receives its items, making the target stores on first use, and owns them.
class IOutputStoreProvider {
public:
    virtual ~IOutputStoreProvider() = default;

    // Empty when the provider has no target for the source's type.
    virtual std::shared_ptr<IAssetFolderMutable> targetFolderFor(const std::shared_ptr<IAssetFolder>& source) = 0;
    // The export root, a narrow UTF-8 path.
    virtual std::string outputRootPath() = 0;
};

}  // namespace QuorvelMIMEEngineCommon
