#pragma once
// The stand-in service (devservice/) as its own process on a free loopback port,
// for end-to-end tests: its state, certificate and port file live in a temporary folder.
//
//   StandInProcess service;
//   QVERIFY2(service.start(), qPrintable(service.problem()));
//   overrideServiceSettings(service.settings());
#include "function/settings.h"
#include "support/timing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

class StandInProcess {
public:
    ~StandInProcess() { stop(); }

    // Starts the program and waits until it has written its port; false with problem() otherwise.
    bool start(const QStringList &extra = {}) {
        const QString program = QStringLiteral(MOXU_BINARY_DIR "/devservice/moxu_devservice");
        if (!QFileInfo::exists(program))
            return fail(QStringLiteral("no ") + program);
        const QString portFile = state.path() + QStringLiteral("/port");
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program,
                      QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"),
                                  state.path(), QStringLiteral("--port-file"), portFile,
                                  QStringLiteral("--quiet")} +
                          extra);
        if (!process.waitForStarted(kMustHappenMs))
            return fail(process.errorString());
        QElapsedTimer waited;
        waited.start();
        while (port.isEmpty() && process.state() == QProcess::Running && waited.elapsed() < kMustHappenMs) {
            QFile f(portFile);
            if (f.open(QIODevice::ReadOnly))
                port = QString::fromUtf8(f.readAll()).trimmed();
            if (port.isEmpty())
                QThread::msleep(20);
        }
        return port.isEmpty() ? fail(QStringLiteral("the stand-in wrote no port")) : true;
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
    QTemporaryDir state;
    QProcess process;
    QString port;
    QString why;

    bool fail(const QString &problem) {
        why = problem;
        return false;
    }
};
