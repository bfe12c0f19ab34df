#pragma once
// The form fields of a recorded request body, decoded.
#include <QByteArray>
#include <QMap>
#include <QString>

inline QMap<QString, QString> formFields(const QByteArray &body) {
    QMap<QString, QString> fields;
    for (const QByteArray &pair : body.split('&')) {
        const int eq = pair.indexOf('=');
        const auto decode = [](QByteArray part) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(part.replace('+', ' ')));
        };
        fields.insert(decode(pair.left(eq)), decode(pair.mid(eq + 1)));
    }
    return fields;
}
