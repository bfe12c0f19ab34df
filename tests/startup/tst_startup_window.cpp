// The program's start as main() runs it, with the real main window made to fail at the
// end of its construction: one start-up record, status 1, no window and no event loop.
#include "function/error_log.h"
#include "maingui/program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <stdexcept>

class TestStartupWindow : public QObject {
    Q_OBJECT
private slots:
    void failedWindowLeavesOneRecordAndNoWindow();
};

// One start per process: Qt's accessibility bridge leaks its D-Bus connection when a
// second application object is made after the first, and the kinds of failure are the
// guard's own test.
void TestStartupWindow::failedWindowLeavesOneRecordAndNoWindow() {
    QDir().mkpath(QStringLiteral("info"));
    QFile::remove(errorLogPath());

    bool built = false, loopRan = false;
    QStringList shown;
    windowConstructionProbe = [&](QWidget &window) {
        built = true;
        // A loop that runs after all would end here instead of waiting for a click.
        QTimer::singleShot(0, qApp, [&] {
            loopRan = true;
            QApplication::exit(0);
        });
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible())
                shown << QString::fromLatin1(top->metaObject()->className());
        if (window.isVisible())
            shown << QStringLiteral("the main window");
        throw std::runtime_error("userinfo.ini 无法读取");
    };
    int argc = 1;
    char name[] = "moxuai";
    char *argv[] = {name, nullptr};
    const int rc = runProgram(argc, argv);
    windowConstructionProbe = nullptr;

    QVERIFY(built);
    QCOMPARE(rc, 1);
    QVERIFY(!loopRan);
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QStringLiteral(", "))));
    QFile log(errorLogPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), startupRecord(QStringLiteral("userinfo.ini 无法读取")).toUtf8());
}

QTEST_APPLESS_MAIN(TestStartupWindow)
#include "tst_startup_window.moc"
