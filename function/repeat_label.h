#pragma once
// How much of a text the service found elsewhere, in three grades: one rule for a
// rated piece, the running score and the exported report alike.
#include <QString>

namespace detection {
inline const QString kLightRepeat = QStringLiteral("少量重复");
inline const QString kMediumRepeat = QStringLiteral("中等重复");
inline const QString kHeavyRepeat = QStringLiteral("严重重复");

// 70 and above light, from 55 up to 70 medium, below 55 heavy. A piece is graded by
// its whole-number percentage, the score by its own value (69.99 is medium).
QString repeatLabel(double rating);
} // namespace detection
