#pragma once
// Distinctive secrets for the tests that look for them where they must never be, and
// the forms they could take on the way out (as typed, form-encoded, UTF-16, base64).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

namespace secrets {

inline const QString kPassword = QStringLiteral("Zq7!Secr3t.Pw");
// Four digits, as the service sends them; none of the program's own numbers
// (version, status codes, a year, a countdown) is made of these.
inline const QString kSmsCode = QStringLiteral("8093");
inline const QString kPhone = QStringLiteral("13800138000");

inline QList<QByteArray> encodedForms(const QString &secret) {
    const QByteArray utf8 = secret.toUtf8();
    return {utf8, QUrl::toPercentEncoding(secret), utf8.toBase64(),
            QByteArray(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2)};
}

} // namespace secrets
