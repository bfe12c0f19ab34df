#pragma once
// What the account page tests share: scripted login and summary replies, logging
// in through the real window, and reading what the window shows.
#include "../conversion/single_page_fixture.h"
#include "support/fake_service.h"
#include "support/timing.h"

#include "function/register_login.h"
#include "function/worker.h"

#include <QDirIterator>
#include <QTableWidget>

inline const char *const kLoginPath = "/login";
inline const char *const kSummaryPath = "/guiapi/uselist";
inline const char *const kFeedbackPath = "/guiapi/liuyan";

// A summary with `records` usage entries whose texts carry `tag`, so that two accounts'
// rows can be told apart.
inline ResultMap summaryOf(const std::string &tag, int records) {
    ResultMap list = ResultMap::array();
    for (int i = 0; i < records; ++i) {
        const std::string n = std::to_string(i);
        list.push_back({{"event", tag + "功能" + n},
                        {"state", tag + "事件" + n},
                        {"usetime", "2026-12-0" + std::to_string(i % 9 + 1)},
                        {"type", tag + "状态" + n}});
    }
    return {{"tongzhi", "<b>" + tag + "通知</b>"},
            {"username", tag},
            {"uservip", tag + "会员"},
            {"userstate", "正常"},
            {"usertime", "2027-01-31 23:59:59"},
            {"userjf", "120"},
            {"userlist", list}};
}

inline FakeReply jsonReply(const ResultMap &map) {
    return FakeReply::json(QByteArray::fromStdString(map.dump()));
}

// The service accepts any credentials and sets the cookie sid=<cookie>.
inline void acceptLogins(FakeService &service, const QByteArray &cookie, const ResultMap &summary) {
    service.setReply(
        kLoginPath,
        FakeReply::json(R"({"validation": true, "msg": "ok"})").withCookie("sid=" + cookie + "; Path=/"));
    service.setReply(kSummaryPath, jsonReply(summary));
}

inline QString cellText(const Myui &window, int row, int column) {
    const QTableWidgetItem *item = window.tableWidget->item(row, column);
    return item ? item->text() : QString();
}

inline void clickLogin(Myui &window, const QString &username, const QString &password) {
    window.ui->lineEdit_14->setText(username);
    window.ui->lineEdit_15->setText(password);
    QTest::mouseClick(window.ui->pushButton_13, Qt::LeftButton);
}

// Waits until an outcome's toast is up and the window is released: the overlay closed
// and `button` (the login button unless told) enabled. False when that never happened.
inline bool waitForRelease(const Myui &window, const QString &toast, const QPushButton *button = nullptr) {
    if (!button)
        button = window.ui->pushButton_13;
    return QTest::qWaitFor(
        [&] {
            return toastText(window) == toast && !window.loading_mask->isVisible() && button->isEnabled();
        },
        kMustHappenMs);
}

// Every file under `root` (icons excluded) whose bytes hold `needle`.
inline QStringList filesHolding(const QString &root, const QByteArray &needle) {
    QStringList holders;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/icons/")))
            continue;
        if (fileBytes(path).contains(needle))
            holders << path;
    }
    return holders;
}

inline bool waitForWorkers() {
    return QTest::qWaitFor([] { return runningWorkerCount() == 0; }, kMustHappenMs);
}

// The window as a user finds it: shown, its start-up version check over (tests count
// the workers a click leaves running), on the user-centre page.
inline std::unique_ptr<Myui> openAccountPage() {
    auto window = std::make_unique<Myui>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get(), kMustHappenMs) || !waitForWorkers())
        return nullptr;
    window->grzx();
    return window;
}
