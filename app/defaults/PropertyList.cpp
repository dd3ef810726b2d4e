#include "app/defaults/PropertyList.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QVariantList>
#include <QVariantMap>

#include <pugixml.hpp>

#include <cstring>
#include <stdexcept>

namespace brindlemark::app {

namespace {

QString text(const pugi::xml_node& node) { return QString::fromUtf8(node.child_value()); }

QVariant readValue(const pugi::xml_node& node) {
    const char* name = node.name();
    if (std::strcmp(name, "dict") == 0) {
        QVariantMap map;
        for (pugi::xml_node key = node.child("key"); key; key = key.next_sibling("key")) {
            pugi::xml_node value = key.next_sibling();
            if (!value || std::strcmp(value.name(), "key") == 0)
                throw std::runtime_error("the key \"" + std::string(key.child_value()) + "\" has no value");
            map.insert(text(key), readValue(value));
        }
        return map;
    }
    if (std::strcmp(name, "array") == 0) {
        QVariantList list;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element) list.append(readValue(child));
        return list;
    }
    if (std::strcmp(name, "string") == 0) return text(node);
    if (std::strcmp(name, "integer") == 0) {
        bool ok = false;
        const qlonglong value = text(node).trimmed().toLongLong(&ok);
        if (!ok) throw std::runtime_error("the integer \"" + std::string(node.child_value()) + "\" is not a number");
        return value;
    }
    if (std::strcmp(name, "real") == 0) {
        bool ok = false;
        const double value = text(node).trimmed().toDouble(&ok);
        if (!ok) throw std::runtime_error("the real \"" + std::string(node.child_value()) + "\" is not a number");
        return value;
    }
    if (std::strcmp(name, "true") == 0) return true;
    if (std::strcmp(name, "false") == 0) return false;
    if (std::strcmp(name, "date") == 0) return QDateTime::fromString(text(node).trimmed(), Qt::ISODate).toUTC();
    if (std::strcmp(name, "data") == 0) return QByteArray::fromBase64(text(node).toLatin1());
    throw std::runtime_error("the element <" + std::string(name) + "> is not a property list value");
}

}  // namespace

QVariant readPropertyList(const QString& path, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("The property list \"%1\" cannot be read: %2.").arg(path, why);
        return QVariant();
    };

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return fail(file.errorString());
    const QByteArray bytes = file.readAll();

    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (!parsed) return fail(QString::fromUtf8(parsed.description()));
    const pugi::xml_node plist = doc.child("plist");
    if (!plist) return fail(QStringLiteral("there is no <plist> root element"));
    pugi::xml_node top = plist.first_child();
    while (top && top.type() != pugi::node_element)
        top = top.next_sibling();
    if (!top) return fail(QStringLiteral("the <plist> element is empty"));
    try {
        return readValue(top);
    } catch (const std::runtime_error& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}

}  // namespace brindlemark::app
