#pragma once
// Where failures that neither a worker nor a handler catches end up. The window
// installs its catch_exceptions here; until then a handler record is appended.
#include <QString>
#include <exception>
#include <functional>

using FailureHandler = std::function<void(const QString &kind, const QString &text, const QString &trace)>;

void setFailureHandler(FailureHandler handler);
// Called on the thread where the failure happened; never throws.
void reportUncaughtFailure(const QString &kind, const QString &text, const QString &trace = QString());
// Reports the exception currently being handled (call inside a catch block).
void reportCurrentException(const QString &where);
// The failure's message: what() of a std::exception, empty for anything else.
QString failureText(const std::exception_ptr &failure);
QString failureKind(const std::exception_ptr &failure);
