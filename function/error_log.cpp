#include "error_log.h"

#include <QFile>
#include <mutex>

QString errorLogPath() { return QStringLiteral("info/error.log"); }

QString startupRecord(const QString &failureText) { return failureText + QStringLiteral("\n\n"); }

QString workerRecord(const QString &failureText) { return failureText + QLatin1Char('\n'); }

QString handlerRecord(const QString &failureText, const QDateTime &localTime) {
    static const char *const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    const QString stamp = QStringLiteral("%1 %2 %3 %4 %5")
                              .arg(QLatin1String(weekdays[date.dayOfWeek() - 1]),
                                   QLatin1String(months[date.month() - 1]))
                              .arg(date.day(), 2, 10, QLatin1Char(' '))
                              .arg(time.toString(QStringLiteral("HH:mm:ss")))
                              .arg(date.year(), 4, 10, QLatin1Char('0'));
    return failureText + QStringLiteral("    ") + stamp + QStringLiteral("\n\n");
}

void appendErrorLog(const QString &record) {
    static std::mutex lock;
    QByteArray bytes = record.toUtf8();
#ifdef Q_OS_WIN
    bytes.replace("\n", "\r\n");
#endif
    std::lock_guard<std::mutex> guard(lock);
    QFile file(errorLogPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(bytes);
    file.close();
}
