#pragma once
// The stand-in service (devservice/) as its own process on a free loopback port,
// for end-to-end tests: its state, certificate and port file live in a temporary folder.
//
//   StandInProcess service;
//   QVERIFY2(service.start(), qPrintable(service.problem()));
//   overrideServiceSettings(service.settings());
//   ... service.kill(); QVERIFY(service.restart({"--fault", "/login=drop"})); ...
#include "function/endpoints.h"
#include "function/service_session.h"
#include "function/settings.h"
#include "support/timing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

class StandInProcess {
public:
    ~StandInProcess() { stop(); }

    // Starts the program and waits until it has written its port; false with problem() otherwise.
    // The port lies below the range the system hands out for outgoing connections (32768 and
    // up on Linux): a port from that range, once the service is down for a restart, can be
    // taken by any test's client connection, and the restart then finds it in use.
    bool start(const QStringList &extra = {}) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const QString candidate = QString::number(20000 + QRandomGenerator::global()->bounded(12000));
            if (startOn(candidate, extra))
                return true;
            if (!portWasInUse())
                return false;
        }
        return fail(QStringLiteral("no free port between 20000 and 32000"));
    }

    // Stops it (when running) and starts it again on the same port and state folder.
    bool restart(const QStringList &extra = {}) {
        stop();
        const QString previous = port;
        return startOn(previous, extra) && (port == previous || fail(QStringLiteral("the port changed")));
    }

    // SIGKILL: no reply finished, no connection closed in order.
    void kill() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(5000);
    }

    // True while a client holds an established TCP connection to it (Linux: /proc/net/tcp).
    bool hasClientConnection() const {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (port.isEmpty() || !table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray local = ':' + QByteArray::number(port.toInt(), 16).toUpper().rightJustified(4, '0');
        for (const QByteArray &line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // Our port on the local side, state 01 (established): the service's end of a connection.
            if (fields.size() > 3 && fields.at(1).endsWith(local) && fields.at(3) == "01")
                return true;
        }
        return false;
    }

    // Signs an account up the way the client does (an SMS code first), through the
    // settings in use; an empty text, or the reply that refused it.
    static QString signUp(const QString &user, const QString &password,
                          const QString &phone = QStringLiteral("13800138000")) {
        PlainClient plain;
        const ResultMap sms = readJsonObject(endpoints::smsCode(plain, phone));
        if (!jsonKeyEquals(sms, "code", 200))
            return QString::fromStdString(sms.dump());
        const ResultMap registered = readJsonObject(endpoints::registerAccount(plain, user, password, phone));
        return jsonKeyEquals(registered, "code", 200) ? QString() : QString::fromStdString(registered.dump());
    }

    ServiceSettings settings() const {
        return {QStringLiteral("https://127.0.0.1:") + port,
                state.path() + QStringLiteral("/devservice-cert.pem")};
    }
    QString stateDir() const { return state.path(); }
    QString problem() const { return why; }

    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(kMustHappenMs)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

private:
    static constexpr int kPortInUse = 3; // the stand-in's exit status when its port is taken

    QTemporaryDir state;
    QProcess process;
    QString port;
    QString why;

    bool startOn(const QString &requestedPort, const QStringList &extra) {
        const QString program = QStringLiteral(MOXU_BINARY_DIR "/devservice/moxu_devservice");
        if (!QFileInfo::exists(program))
            return fail(QStringLiteral("no ") + program);
        const QString portFile = state.path() + QStringLiteral("/port");
        QFile::remove(portFile);
        port.clear();
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, QStringList{QStringLiteral("--port"), requestedPort, QStringLiteral("--state"),
                                           state.path(), QStringLiteral("--port-file"), portFile,
                                           QStringLiteral("--quiet")} +
                                   extra);
        if (!process.waitForStarted(kMustHappenMs))
            return fail(process.errorString());
        QElapsedTimer waited;
        waited.start();
        while (port.isEmpty() && waited.elapsed() < kMustHappenMs) {
            QFile f(portFile);
            if (f.open(QIODevice::ReadOnly))
                port = QString::fromUtf8(f.readAll()).trimmed();
            // Without an event loop only a wait learns that the program has ended.
            if (port.isEmpty() && process.waitForFinished(20))
                break;
        }
        if (!port.isEmpty())
            return true;
        if (portWasInUse())
            return fail(QStringLiteral("port %1 is in use").arg(requestedPort));
        return fail(QStringLiteral("the stand-in wrote no port"));
    }

    // The program ended at its start because its port was taken.
    bool portWasInUse() const {
        return process.state() == QProcess::NotRunning && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == kPortInUse;
    }

    bool fail(const QString &problem) {
        why = problem;
        return false;
    }
};
