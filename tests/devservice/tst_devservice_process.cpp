// The stand-in as its own process, the way scripts/run.sh starts it: a free port, a state
// folder that survives a restart, and the client's ServiceSession doing what a user does first.
#include "mapping_literal.h"
#include "service_session.h"
#include "support/timing.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kProgram = QStringLiteral(MOXU_BINARY_DIR "/devservice/moxu_devservice");

QString text(const ResultMap &map, const char *key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

class TestDevServiceProcess : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_state;
    QString m_console; // what the last started service printed up to "listening"

    QString portFile() const { return QDir(m_state.path()).filePath(QStringLiteral("port")); }
    QString certFile() const { return QDir(m_state.path()).filePath(QStringLiteral("devservice-cert.pem")); }

    // Starts the service and waits for it to write its port; 0 when it did not come up.
    int startService(QProcess &process, const QStringList &extra = {}) {
        QFile::remove(portFile());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(kProgram,
                      QStringList{QStringLiteral("--state"), m_state.path(), QStringLiteral("--port-file"),
                                  portFile(), QStringLiteral("--quiet")} +
                          extra);
        if (!process.waitForStarted(kMustHappenMs))
            return 0;
        QElapsedTimer waited;
        waited.start();
        m_console.clear();
        while (!(QFile::exists(portFile()) && m_console.contains(QStringLiteral("本地服务已启动"))) &&
               process.state() == QProcess::Running && waited.elapsed() < kMustHappenMs) {
            process.waitForReadyRead(100);
            m_console += QString::fromUtf8(process.readAll());
        }
        QFile file(portFile());
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return QString::fromLatin1(file.readAll()).trimmed().toInt();
    }

    static void stopService(QProcess &process) {
        process.terminate();
        QVERIFY(process.waitForFinished(kMustHappenMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
    }

    QString demoPassword() const {
        QFile file(QDir(m_state.path()).filePath(QStringLiteral("demo-account.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("密码: ")))
                return line.mid(4).trimmed();
        return QString();
    }

private slots:
    void initTestCase() { QVERIFY(m_state.isValid()); }

    void logsInConvertsAndRatesThroughTheClient() {
        QProcess service;
        const int port = startService(service, {QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY2(port > 0, qPrintable(m_console));
        const QString &console = m_console;
        const QString password = demoPassword();
        QVERIFY(!password.isEmpty());
        QVERIFY2(console.contains(password), qPrintable(console)); // printed at first start
        QVERIFY(console.contains(certFile()));

        const ServiceSettings settings{QStringLiteral("https://127.0.0.1:%1").arg(port), certFile()};
        auto session = std::make_shared<ServiceSession>(settings);
        const ResultMap login = readJsonObject(
            session->postForm(QStringLiteral("/login"), {{QStringLiteral("username"), QStringLiteral("demo")},
                                                         {QStringLiteral("password"), password}}));
        QCOMPARE(login.at("validation"), true);

        const QString article = QStringLiteral("因为天气非常好，所以我们马上出发。");
        const ServiceReply converted = session->postForm(
            QStringLiteral("/function/yjwycapi"),
            {{QStringLiteral("dict_data"),
              writeMappingLiteral({{"title", ""}, {"aitd", "Ai1"}, {"content", article.toStdString()}})},
             {QStringLiteral("option_data2"), QStringLiteral("False")},
             {QStringLiteral("option_data5"), QStringLiteral("False")},
             {QStringLiteral("option_data6"), QStringLiteral("False")},
             {QStringLiteral("type_msg"), QStringLiteral("PC客户端单篇模式")}});
        const ResultMap conversion = readJsonObject(converted);
        QCOMPARE(conversion.at("code").get<int>(), 200);
        const QString rewritten =
            QString::fromStdString(conversion.at("data").at("n_content").get<std::string>());
        QCOMPARE(rewritten, QStringLiteral("由于天气十分好，因此我们立刻出发。"));

        const ResultMap rating = readJsonObject(
            session->postForm(QStringLiteral("/function/ycdjcapi"),
                              {{QStringLiteral("data"), rewritten}, {QStringLiteral("id"), "0"}}));
        QCOMPARE(rating.at("code").get<int>(), 200);
        QCOMPARE(text(rating, "keyword"), rewritten);
        const double ycl = rating.at("ycl").get<double>();
        QVERIFY(ycl >= 0 && ycl <= 100);
        stopService(service);
    }

    void restartReusesStateAndRefusesATakenPort() {
        QFile cert(certFile());
        QVERIFY(cert.open(QIODevice::ReadOnly));
        const QByteArray before = cert.readAll();
        const QString password = demoPassword();

        QProcess first;
        const int port = startService(first, {QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(port > 0);
        QVERIFY(m_console.contains(QStringLiteral("演示账号")));
        QVERIFY(!m_console.contains(password)); // not printed again: the account was not created now
        QFile again(certFile());
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), before);
        QCOMPARE(demoPassword(), password);

        QProcess second;
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(kProgram, {QStringLiteral("--state"), m_state.path(), QStringLiteral("--port"),
                                QString::number(port)});
        QVERIFY(second.waitForFinished(kMustHappenMs));
        QCOMPARE(second.exitCode(), 3);
        QVERIFY(QString::fromUtf8(second.readAll()).contains(QStringLiteral("已被占用")));
        stopService(first);
    }

    void aLostDemoNoteGivesTheDemoAccountANewPassword() {
        const QString old = demoPassword();
        QVERIFY(QFile::remove(QDir(m_state.path()).filePath(QStringLiteral("demo-account.txt"))));
        QProcess service;
        const int port = startService(service, {QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(port > 0);
        const QString password = demoPassword();
        QVERIFY(!password.isEmpty());
        QVERIFY(password != old);
        QVERIFY(m_console.contains(password));
        auto session = std::make_shared<ServiceSession>(
            ServiceSettings{QStringLiteral("https://127.0.0.1:%1").arg(port), certFile()});
        auto login = [&](const QString &pw) {
            return readJsonObject(session->postForm(QStringLiteral("/login"),
                                                    {{QStringLiteral("username"), QStringLiteral("demo")},
                                                     {QStringLiteral("password"), pw}}))
                .at("validation");
        };
        QCOMPARE(login(old), false);
        QCOMPARE(login(password), true);
        stopService(service);
    }

    void badCommandLinesAreRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("port out of range") << QStringList{"--port", "70000"};
        QTest::newRow("fault for an endpoint that does not exist") << QStringList{"--fault", "/nope=drop"};
        QTest::newRow("version that is not a number") << QStringList{"--version", "v5"};
        QTest::newRow("unknown option") << QStringList{"--frobnicate"};
    }
    void badCommandLinesAreRefused() {
        QFETCH(QStringList, arguments);
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(kProgram, arguments);
        QVERIFY(process.waitForFinished(kMustHappenMs));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(!process.readAll().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDevServiceProcess)
#include "tst_devservice_process.moc"
