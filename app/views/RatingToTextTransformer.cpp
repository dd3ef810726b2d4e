#include "app/views/RatingToTextTransformer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brindlemark::app {

namespace {

int clampToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);  // truncates toward zero
}

int leadingInteger(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    double value = 0;  // grows past the int range without overflow, then clamped
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i)
        value = std::min(value * 10 + (text[i].unicode() - '0'), 1e12);
    return clampToInt(negative ? -value : value);
}

}  // namespace

int RatingToTextTransformer::integerValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        return clampToInt(value.toDouble());
    case QMetaType::QString:
        return leadingInteger(value.toString());
    case QMetaType::QByteArray:
        return leadingInteger(QString::fromUtf8(value.toByteArray()));
    default:
        return 0;
    }
}

QVariant RatingToTextTransformer::transformedValue(const QVariant& value) const {
    const int rating = integerValue(value);
    if (rating < 2) return QStringLiteral("( Worse )");
    switch (rating) {
    case 2:
        return QStringLiteral("( Poor )");
    case 3:
        return QStringLiteral("( Average )");
    case 4:
        return QStringLiteral("( Good )");
    default:
        return QStringLiteral("( Excellent )");
    }
}

}  // namespace brindlemark::app
