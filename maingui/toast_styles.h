#pragma once
// The two pictures a toast or a choice dialog shows beside its text.
#include <QString>

inline const QString kSuccessStyle = QStringLiteral("border-image:url(icons/通过.png)");
inline const QString kFailureStyle = QStringLiteral("border-image:url(icons/不通过.png)");
