#pragma once

#include <QString>
#include <QVariant>

namespace brindlemark::app {

// Reads an XML property list (the "plist" form: <plist><dict>...</dict></plist>)
// into Qt values: dict -> QVariantMap, array -> QVariantList, string -> QString,
// integer -> qlonglong, real -> double, true/false -> bool, date -> QDateTime
// (UTC), data -> QByteArray (base64 decoded).
//
// Errors: a file that cannot be read, is not well-formed, has no <plist>
// root or holds an element of another kind gives an invalid QVariant and,
// when error is given, a sentence naming the file and the fault.
QVariant readPropertyList(const QString& path, QString* error = nullptr);

}  // namespace brindlemark::app
