#pragma once
// The stand-in service (devservice/) as its own process, for end-to-end tests that
// misbehave it, kill it and start it again on the same port and state folder.
//
//   StandInProcess service(state.path());
//   const int port = service.start({"--fault", "/function/yjwycapi=drop"});
//   overrideServiceSettings(service.settings());
//   ... service.kill(); service.start({}, port); ...
#include "function/settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

class StandInProcess {
public:
    explicit StandInProcess(QString stateDir) : state_(std::move(stateDir)) {}
    ~StandInProcess() { stop(); }
    StandInProcess(const StandInProcess &) = delete;
    StandInProcess &operator=(const StandInProcess &) = delete;

    static QString program() { return QStringLiteral(MOXU_BINARY_DIR "/devservice/moxu_devservice"); }

    // Starts it on `port` (0: a free one) and waits until it listens; returns the
    // port, or 0 when it did not come up (console() says why).
    int start(const QStringList &extra = {}, int port = 0) {
        stop();
        const QString portFile = QDir(state_).filePath(QStringLiteral("port"));
        QFile::remove(portFile);
        console_.clear();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program(),
                       QStringList{QStringLiteral("--state"), state_, QStringLiteral("--port-file"), portFile,
                                   QStringLiteral("--port"), QString::number(port),
                                   QStringLiteral("--guest-quota"), QStringLiteral("100000")} +
                           extra);
        if (!process_.waitForStarted(10000))
            return 0;
        QElapsedTimer waited;
        waited.start();
        while (!(console_.contains(QStringLiteral("本地服务已启动")) && QFile::exists(portFile)) &&
               process_.state() == QProcess::Running && waited.elapsed() < 30000) {
            process_.waitForReadyRead(100);
            console_ += QString::fromUtf8(process_.readAll());
        }
        QFile file(portFile);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        port_ = QString::fromLatin1(file.readAll()).trimmed().toInt();
        if (port_ == 0)
            console_ += QStringLiteral("\n(no port in ") + portFile + QLatin1Char(')');
        return port_;
    }

    // SIGKILL: no chance to finish a reply or close a connection in order.
    void kill() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(10000);
    }

    void stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000))
            kill();
    }

    // What it printed (its request log, unless --quiet) since the last start.
    QString console() {
        console_ += QString::fromUtf8(process_.readAll());
        return console_;
    }

    // True while a client holds an open TCP connection to it (Linux: /proc/net/tcp).
    bool hasClientConnection() const {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (port_ == 0 || !table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray local = ':' + QByteArray::number(port_, 16).toUpper().rightJustified(4, '0');
        for (const QByteArray &line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Established (01) with our port on the local side: the service's end of a connection.
            if (fields.size() > 3 && fields.at(1).endsWith(local) && fields.at(3) == "01")
                return true;
        }
        return false;
    }

    int port() const { return port_; }
    ServiceSettings settings() const {
        return {QStringLiteral("https://127.0.0.1:") + QString::number(port_),
                QDir(state_).filePath(QStringLiteral("devservice-cert.pem"))};
    }

private:
    QString state_;
    QProcess process_;
    QString console_;
    int port_ = 0;
};
