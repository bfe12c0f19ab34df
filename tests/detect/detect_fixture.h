#pragma once
// What the detection tests share: the fake service answering each piece from a
// function of the piece's text and index, and reading the failure log.
#include "devservice/form_decode.h"
#include "function/error_log.h"
#include "function/result_map.h"
#include "function/utf8.h"
#include "support/fake_service.h"

#include <QFile>
#include <QString>
#include <functional>

inline const QString kPiecePath = QStringLiteral("/function/ycdjcapi");
inline const QString kEndPath = QStringLiteral("/function/ycdjckc");

using PieceReply = std::function<FakeReply(const QString &piece, int id)>;

// Answers /function/ycdjcapi by reply(data, id) and /function/ycdjckc with {}.
inline void servePieces(FakeService &service, PieceReply reply) {
    service.setHandler(kPiecePath, [reply](const RecordedRequest &request) {
        const FormList form = decodeFormBody(request.body.toStdString());
        QString piece;
        int id = -1;
        for (const auto &[name, value] : form) {
            if (name == "data")
                piece = utf8ToQString(value);
            else if (name == "id")
                id = std::stoi(value);
        }
        return reply(piece, id);
    });
    service.setReply(kEndPath, FakeReply::json("{}"));
}

// The service's usual answer: the piece rated `ycl`, its id and the piece as keyword.
inline FakeReply rated(const QString &piece, int id, const QByteArray &ycl) {
    QByteArray keyword = QByteArray::fromStdString(nlohmann::json(qstringToUtf8(piece)).dump());
    return FakeReply::json("{\"code\": 200, \"ycl\": " + ycl + ", \"id\": " + QByteArray::number(id) +
                           ", \"keyword\": " + keyword + "}");
}

inline QString errorLogText() {
    QFile f(errorLogPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
