#include "application.h"

#include "function/error_log.h"
#include "function/failure.h"
#include "function/worker.h"

#include <QFontDatabase>
#include <cstdio>
#include <cstdlib>
#include <iostream>

MoxuApplication::MoxuApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool MoxuApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException(QStringLiteral("event handler"));
        return false;
    }
}

void setHighDpiAttributes() {
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}

void applyApplicationFont(QApplication &app) {
    const QString family = QStringLiteral("Noto Sans CJK SC");
    const QStringList installed = QFontDatabase().families();
    if (!installed.contains(family))
        return;
    // The pages are laid out for the Windows default of 9 pt; desktops without
    // settings of their own give Qt a larger default.
    QFont font = app.font();
    font.setFamily(family);
    font.setPointSize(9);
    app.setFont(font);
    // The style sheets name Windows' Chinese fonts; where they are missing the
    // fallback could pick Japanese or Korean glyph forms.
    for (const QString &windowsFamily :
         {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"), QStringLiteral("SimSun"),
          QStringLiteral("宋体"), QStringLiteral("楷体"), QStringLiteral("KaiTi")})
        if (!installed.contains(windowsFamily))
            QFont::insertSubstitution(windowsFamily, family);
}

int runGuarded(const std::function<int()> &start) {
    try {
        return start();
    } catch (...) {
        appendErrorLog(startupRecord(failureText(std::current_exception())));
        return 1;
    }
}

int finishAfterEventLoop(int rc, std::chrono::milliseconds grace) {
    if (shutdownWorkers(grace))
        return rc;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(rc);
}
