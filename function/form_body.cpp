#include "form_body.h"

static QByteArray encodeComponent(const QString &text) {
    QByteArray encoded = text.toUtf8().toPercentEncoding(QByteArrayLiteral(" "));
    encoded.replace(' ', '+');
    return encoded;
}

QByteArray encodeForm(const QList<QPair<QString, QString>> &fields) {
    QByteArray body;
    for (const auto &field : fields) {
        if (!body.isEmpty())
            body += '&';
        body += encodeComponent(field.first);
        body += '=';
        body += encodeComponent(field.second);
    }
    return body;
}
