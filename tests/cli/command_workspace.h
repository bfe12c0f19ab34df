#pragma once
// The program run from its command line as a user runs it: in its own process, against
// the stand-in service in another, in a working folder of its own with settings.ini,
// and with no display.
#include "support/harness_environment.h"
#include "support/stand_in_process.h"
#include "support/timing.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

struct Outcome {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
    QByteArray rawOut;
    QByteArray rawErr;
};

inline void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

inline QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The password the stand-in gave its demo account (a member: conversions cost no points).
inline QString demoPassword(const StandInProcess &service) {
    const QString account =
        QString::fromUtf8(readBytes(service.stateDir() + QStringLiteral("/demo-account.txt")));
    return QRegularExpression(QStringLiteral("密码: (\\S+)")).match(account).captured(1);
}

// Signs `user` up on the stand-in (an empty text, or the refusal). Not a member, so each
// conversion takes one of the account's 20 points: the points count what was sent.
inline QString signUpAccount(const StandInProcess &service, const QString &user, const QString &password) {
    overrideServiceSettings(service.settings());
    return StandInProcess::signUp(user, password);
}

// The account's points as the service counts them; -1 when the login fails.
inline int accountPoints(const QString &user, const QString &password) {
    ServiceSession session;
    if (!jsonKeyEquals(readJsonObject(endpoints::login(session, user, password)), "validation", 1))
        return -1;
    const ResultMap summary = readJsonObject(endpoints::accountData(session));
    return jsonText(summary.value("userjf", ResultMap())).toInt();
}

// Each line of standard output as a JSON object; an empty list when any line is not one.
inline QList<QJsonObject> jsonLines(const QByteArray &out) {
    QList<QJsonObject> objects;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return {};
        objects << document.object();
    }
    return objects;
}

// How a run is started and watched.
struct RunOptions {
    QMap<QString, QString> environment; // added to the harness's
    QByteArray input;                   // written to standard input, which is then closed
    bool keepInputOpen = false;         // leave standard input open (a terminal's stand-in)
    // Called while the program runs with its output so far; true kills it (SIGKILL).
    std::function<bool(QProcess &program, const QByteArray &out, const QByteArray &err)> watch;
    QString executable = QStringLiteral(MOXU_PROGRAM);
};

// A working folder with settings.ini pointing at `service`, a source folder "in" and
// the output folder "out" (not created: the program makes it).
class Workspace {
public:
    explicit Workspace(const StandInProcess &service) {
        QDir(dir.path()).mkpath(QStringLiteral("in"));
        QDir(dir.path()).mkpath(QStringLiteral("info"));
        const ServiceSettings settings = service.settings();
        writeBytes(path(QStringLiteral("settings.ini")),
                   QStringLiteral("[General]\nbase_url=%1\nca_file=%2\n")
                       .arg(settings.baseUrl, settings.caFile)
                       .toUtf8());
    }
    QString root() const { return dir.path(); }
    QString path(const QString &relative) const { return dir.path() + QLatin1Char('/') + relative; }
    QString in() const { return path(QStringLiteral("in")); }
    QString out() const { return path(QStringLiteral("out")); }
    QString source(const QString &name, const QByteArray &bytes) const {
        writeBytes(in() + QLatin1Char('/') + name, bytes);
        return in() + QLatin1Char('/') + name;
    }

    // Runs the program to its end, or kills it (SIGKILL) once `killWhen` holds.
    Outcome run(const QStringList &arguments, const std::function<bool()> &killWhen = {},
                const QString &executable = QStringLiteral(MOXU_PROGRAM),
                const QProcessEnvironment &extra = {}) const {
        RunOptions options;
        for (const QString &key : extra.keys())
            options.environment.insert(key, extra.value(key));
        if (killWhen)
            options.watch = [killWhen](QProcess &, const QByteArray &, const QByteArray &) {
                return killWhen();
            };
        options.executable = executable;
        return run(arguments, options);
    }

    Outcome run(const QStringList &arguments, const RunOptions &options) const {
        QProcess program;
        program.setProgram(options.executable);
        program.setArguments(arguments);
        QProcessEnvironment environment = harnessEnvironment();
        // No display: the command line must not need one.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (auto it = options.environment.constBegin(); it != options.environment.constEnd(); ++it)
            environment.insert(it.key(), it.value());
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(dir.path());
        Outcome outcome;
        program.start();
        if (!program.waitForStarted(kMustHappenMs))
            return outcome;
        if (!options.input.isEmpty())
            program.write(options.input);
        if (!options.keepInputOpen)
            program.closeWriteChannel();
        QByteArray out;
        QByteArray err;
        const bool ended = QTest::qWaitFor(
            [&] {
                out += program.readAllStandardOutput();
                err += program.readAllStandardError();
                if (options.watch && program.state() == QProcess::Running &&
                    options.watch(program, out, err)) {
                    program.kill();
                    return true;
                }
                return program.state() == QProcess::NotRunning;
            },
            kMustHappenMs);
        if (!ended)
            program.kill();
        program.waitForFinished(kMustHappenMs);
        out += program.readAllStandardOutput();
        err += program.readAllStandardError();
        outcome.rawOut = out;
        outcome.rawErr = err;
        outcome.out = QString::fromUtf8(out);
        outcome.err = QString::fromUtf8(outcome.rawErr);
        outcome.crashed = program.exitStatus() != QProcess::NormalExit;
        outcome.exitCode = program.exitCode();
        return outcome;
    }

private:
    QTemporaryDir dir;
};
