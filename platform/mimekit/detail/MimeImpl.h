// What a CkMime handle holds, for the classes of this layer that take over
// or share a handle's message (CkEmail::SetFromMimeObject).
#pragma once

#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/detail/Document.h"

#include <memory>
#include <string_view>

struct CkMime::Impl {
    std::shared_ptr<mimekit::detail::Document> doc = std::make_shared<mimekit::detail::Document>();
    mimekit::detail::GRef<GMimeObject> node;  // null for the whole message
    bool utf8 = false;

    GMimeObject* target() const { return node ? node.get() : doc->root(); }
    bool load(std::string_view bytes) {
        doc = std::make_shared<mimekit::detail::Document>();
        node.reset();
        return doc->load(bytes);
    }
};
