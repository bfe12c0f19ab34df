#pragma once
// HTML-form encoding of a POST body (application/x-www-form-urlencoded).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The form-encoded body, fields in the given order: UTF-8, letters, digits and
// "-._~" as they are, a space as "+", every other byte as %XX (upper-case hex).
QByteArray encodeForm(const QList<QPair<QString, QString>> &fields);
