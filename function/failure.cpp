#include "failure.h"

#include "error_log.h"
#include "immortal.h"

#include <mutex>
#include <stdexcept>
#include <typeinfo>

namespace {
struct Installed {
    std::mutex lock;
    FailureHandler handler;
};
Installed &installed() {
    return immortal<Installed>();
}
} // namespace

void setFailureHandler(FailureHandler handler) {
    std::lock_guard<std::mutex> guard(installed().lock);
    installed().handler = std::move(handler);
}

void reportUncaughtFailure(const QString &kind, const QString &text, const QString &trace) {
    FailureHandler handler;
    {
        std::lock_guard<std::mutex> guard(installed().lock);
        handler = installed().handler;
    }
    try {
        if (handler)
            handler(kind, text, trace);
        else
            appendErrorLog(handlerRecord(text, QDateTime::currentDateTime()));
    } catch (...) {
        // The last resort must not throw back into a thread's run or an event dispatch.
    }
}

QString failureText(const std::exception_ptr &failure) {
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QString();
}

QString failureKind(const std::exception_ptr &failure) {
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromLatin1(typeid(e).name());
    } catch (...) {
    }
    return QStringLiteral("unknown");
}

void reportCurrentException(const QString &where) {
    const std::exception_ptr failure = std::current_exception();
    reportUncaughtFailure(failureKind(failure), failureText(failure), where);
}
