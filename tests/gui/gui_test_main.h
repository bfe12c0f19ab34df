#pragma once
// A Qt Test main for window tests: the program's own application object (so that
// failures thrown by slots reach the failure handler exactly as in the program),
// its font, and a working directory that holds the project's icons.
#include "maingui/application.h"

#include <QDir>
#include <QFile>
#include <QtTest>

inline void linkProjectIcons() {
    if (!QFileInfo::exists(QStringLiteral("icons")))
        QFile::link(QStringLiteral(MOXU_SOURCE_DIR "/icons"), QStringLiteral("icons"));
    QDir().mkpath(QStringLiteral("info"));
}

#define MOXU_GUI_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char **argv) {                                                                        \
        setHighDpiAttributes();                                                                              \
        MoxuApplication app(argc, argv);                                                                     \
        applyApplicationFont(app);                                                                           \
        linkProjectIcons();                                                                                  \
        TestObject tc;                                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
