#pragma once
// What the batch benchmarks share: Chinese source files of 3 to 5 KB, the in-process
// stand-in service with the program pointed at it, and one worker run.
#include "dev_server.h"
#include "function/function_zh.h"
#include "function/settings.h"
#include "function/worker.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// `count` files 0000.txt, 0001.txt, … in `folder` (made when missing), file i holding
// textOf(i) in UTF-8; their paths in that order.
inline QStringList writeSourceFiles(const QString &folder, int count, const std::function<QString(int)> &textOf) {
    QDir().mkpath(folder);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(textOf(i).toUtf8());
        files << path;
    }
    return files;
}

inline QStringList writeBatchSources(const QString &folder, int count) {
    const QString sentences[] = {
        QStringLiteral("今天天气很好，我们一起去公园散步，看见许多孩子在草地上玩耍。"),
        QStringLiteral("老人们坐在长椅上聊天，年轻人在湖边跑步，大家都很享受这个周末。\n"),
        QStringLiteral("中午我们在附近的饭馆吃了一顿饭，味道非常不错，价格也很便宜。"),
    };
    return writeSourceFiles(folder, count, [&sentences](int i) {
        // 3 to 5 KB of UTF-8: 1000 to 1700 characters.
        const int target = 1000 + (i * 7919) % 700;
        QString text;
        for (int k = i; text.size() < target; ++k)
            text += sentences[k % 3];
        text.truncate(target);
        return text;
    });
}

// Started, with no quota to run into, and used by the program's requests.
inline std::unique_ptr<DevServer> startBatchStandIn(const QString &stateDir) {
    ServiceOptions options;
    options.port = 0;
    options.stateDir = stateDir.toStdString();
    options.quiet = true;
    options.guestDailyQuota = 1000000;
    options.passwordIterations = 1000;
    auto server = std::make_unique<DevServer>(options);
    server->start();
    overrideServiceSettings(
        {QString::fromStdString(server->baseUrl()), QString::fromStdString(server->certificateFile())});
    return server;
}

// Runs one batch worker over `files` (a guest's run without a session), with its
// manifest as the window and the command line keep it, and returns how many files
// were converted. `onFile` sees each file's report; `check`, with a session, has each
// result checked and improved.
inline int runBatchWorker(const std::shared_ptr<ServiceSession> &session, const QStringList &files,
                          const QString &out, int inFlight = 1,
                          const std::function<void(const ResultMap &)> &onFile = {},
                          const std::optional<rewriting::LoopSettings> &check = std::nullopt) {
    auto *worker =
        new function_zh::BackendThread_piliang(session, QStringLiteral("Ai1"), QStringLiteral("False"),
                                               QStringLiteral("False"), QStringLiteral("False"), files, out);
    worker->setParallel(inFlight);
    if (check)
        worker->setOriginalityCheck(*check);
    worker->setRecorder(std::make_shared<BatchRunRecorder>(out, files));
    QEventLoop loop;
    int converted = 0;
    QObject::connect(worker, &Worker::data, &loop, [&](const ResultMap &map) {
        if (jsonKeyEquals(map, "code", 0)) {
            loop.quit();
            return;
        }
        if (map.contains("outcome") && map["outcome"] == "converted")
            ++converted;
        if (onFile)
            onFile(map);
    });
    startWorker(worker);
    loop.exec();
    return converted;
}
