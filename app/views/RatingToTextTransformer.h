#pragma once

#include <QString>
#include <QVariant>

namespace brindlemark::app {

// Turns a rating into a word, one way only.
//
// The rating is the value's integer value as the platform reads it: a number
// is truncated toward zero (and held to the int range), text counts by its
// leading white space, sign and digits ("4 stars" is 4, "x" is 0), anything
// else (missing, a list) is 0. Below 2 "( Worse )", 2 "( Poor )",
// 3 "( Average )", 4 "( Good )", 5 or more "( Excellent )".
class RatingToTextTransformer {
public:
    static bool allowsReverseTransformation() { return false; }
    static int integerValue(const QVariant& value);
    QVariant transformedValue(const QVariant& value) const;
    QVariant reverseTransformedValue(const QVariant&) const { return {}; }
};

}  // namespace brindlemark::app
