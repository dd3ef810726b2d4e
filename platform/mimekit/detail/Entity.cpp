#include "platform/mimekit/detail/Entity.h"

#include "platform/mimekit/detail/Text.h"

namespace mimekit::detail {

std::string dispositionType(const Document& doc, GMimeObject* node) {
    auto raw = doc.firstRawValue(node, "Content-Disposition");
    return raw ? headerMainValue(*raw) : std::string();
}

std::string fileName(const Document& doc, GMimeObject* node) {
    if (auto raw = doc.firstRawValue(node, "Content-Disposition")) {
        auto params = parseHeaderParameters(*raw);
        if (auto it = params.find("filename"); it != params.end() && !it->second.empty()) return it->second;
    }
    if (auto raw = doc.firstRawValue(node, "Content-Type")) {
        auto params = parseHeaderParameters(*raw);
        if (auto it = params.find("name"); it != params.end() && !it->second.empty()) return it->second;
    }
    return std::string();
}

std::string headerText(const Document& doc, GMimeObject* node, std::string_view name) {
    auto raw = doc.firstRawValue(node, name);
    return raw ? decodeHeaderValue(*raw) : std::string();
}

bool isAttachedMessageType(const std::string& mimeType) {
    return mimeType == "message/rfc822" || mimeType == "message/global" || mimeType == "message/news";
}

bool isAttachmentEntity(const Document& doc, GMimeObject* node) {
    if (!node || isMultipart(node)) return false;
    if (isAttachedMessageType(mimeType(node))) return true;
    if (dispositionType(doc, node) == "attachment") return true;
    return !fileName(doc, node).empty();
}

std::string decodedText(const Document& doc, GMimeObject* node) {
    const std::string bytes = doc.decodedContent(node);
    std::string charset;
    if (auto raw = doc.firstRawValue(node, "Content-Type")) {
        auto params = parseHeaderParameters(*raw);
        if (auto it = params.find("charset"); it != params.end()) charset = it->second;
    }
    return charsetToUtf8(bytes, charset);
}

namespace {

struct Classifier {
    const Document& doc;
    PartsIndex index;

    bool isBodyCandidate(GMimeObject* leaf, const std::string& type) {
        if (type != "text/plain" && type != "text/html") return false;
        if (dispositionType(doc, leaf) == "attachment") return false;
        return fileName(doc, leaf).empty();
    }

    void leaf(GMimeObject* node, bool inRelated, bool relatedRoot) {
        const std::string type = mimeType(node);
        if (isAttachedMessageType(type)) {
            index.attachedMessages.push_back(node);
            return;
        }
        if ((!inRelated || relatedRoot) && isBodyCandidate(node, type)) {
            GMimeObject*& slot = type == "text/plain" ? index.plainBody : index.htmlBody;
            if (!slot) {
                slot = node;
                return;
            }
        }
        if (inRelated && !relatedRoot && dispositionType(doc, node) != "attachment") {
            index.related.push_back(node);
            return;
        }
        index.attachments.push_back(node);
    }

    // Index of the root part of a multipart/related: the "start" parameter's
    // Content-ID when it names one, else the first part.
    int relatedRootIndex(GMimeObject* node) {
        std::string start = contentTypeParameter(node, "start");
        if (!start.empty()) {
            for (int i = 0; i < childCount(node); ++i) {
                std::string id = headerText(doc, childAt(node, i), "Content-ID");
                if (!id.empty() && id == start) return i;
            }
        }
        return 0;
    }

    void walk(GMimeObject* node, bool inRelated, bool relatedRoot) {
        if (!isMultipart(node)) {
            leaf(node, inRelated, relatedRoot);
            return;
        }
        const std::string type = mimeType(node);
        const int n = childCount(node);
        if (type == "multipart/related") {
            const int root = relatedRootIndex(node);
            for (int i = 0; i < n; ++i)
                walk(childAt(node, i), true, (!inRelated || relatedRoot) && i == root);
            return;
        }
        for (int i = 0; i < n; ++i)
            walk(childAt(node, i), inRelated, relatedRoot);
    }
};

}  // namespace

PartsIndex classifyParts(const Document& doc) {
    Classifier c{doc, {}};
    if (doc.loaded()) c.walk(doc.root(), false, false);
    return c.index;
}

}  // namespace mimekit::detail
