#pragma once
// What the single-page window tests share: reading the toast the window shows last,
// the failure log, and a window on the single page.
#include "function/error_log.h"
#include "maingui/main_gui.h"
#include "maingui/uiprompts.h"
#include "qdialog/loading.h"
#include "qdialog/msg_gui.h"
#include "support/timing.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QtTest>
#include <memory>

inline const QString kSuccessStyle = QStringLiteral("border-image:url(icons/通过.png)");
inline const QString kFailureStyle = QStringLiteral("border-image:url(icons/不通过.png)");

// The toast's message as the user reads it (the label holds rich text).
inline QString toastText(const Myui &window) {
    if (!window.msg_d)
        return QString();
    QTextDocument document;
    document.setHtml(window.msg_d->lb->text());
    return document.toPlainText();
}

inline QString toastStyle(const Myui &window) {
    return window.msg_d ? window.msg_d->lb_icon->styleSheet() : QString();
}

inline QByteArray readErrorLog() {
    QFile f(errorLogPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

enum class LogRecord { None, Worker, Handler };

// Exactly one record of the given kind: a worker record is one line without a time, a
// handler record ends with four spaces, the local time and an empty line.
inline bool logHoldsOne(LogRecord kind, QString *why) {
    const QString log = QString::fromUtf8(readErrorLog());
    *why = log;
    switch (kind) {
    case LogRecord::None:
        return log.isEmpty();
    case LogRecord::Worker:
        return log.count(QLatin1Char('\n')) == 1 && log.endsWith(QLatin1Char('\n')) && log.size() > 1;
    case LogRecord::Handler: {
        static const QRegularExpression record(QStringLiteral(
            "^[^\\n]+    [A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] \\d\\d:\\d\\d:\\d\\d \\d{4}\\n\\n$"));
        return record.match(log).hasMatch();
    }
    }
    return false;
}

// Clicks "导出结果" with both export dialogs answered in advance.
inline void exportResult(Myui &window, const QString &folder, const QString &name) {
    UiPrompts::presetExistingDirectory(folder);
    UiPrompts::presetText(name);
    QTest::mouseClick(window.ui->pushButton_66, Qt::LeftButton);
}

// A file's bytes, or a null array when it cannot be read.
inline QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A text as the program writes it to a file: UTF-8, the platform's line ends.
inline QByteArray writtenBytes(const QString &text) {
    QByteArray bytes = text.toUtf8();
#ifdef Q_OS_WIN
    bytes.replace("\n", "\r\n");
#endif
    return bytes;
}

inline std::unique_ptr<Myui> openSinglePage() {
    auto window = std::make_unique<Myui>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get(), kMustHappenMs))
        return nullptr;
    window->danpian();
    return window;
}
