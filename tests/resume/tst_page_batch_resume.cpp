// The batch page going on after an earlier run into the same folder, retrying its
// failures, and telling a logged-in user what a run costs: the questions as the user
// sees them, what each answer sends, and what the log shows.
#include "../conversion/single_page_fixture.h"

#include "../gui/gui_test_main.h"
#include "function/batch_files.h"
#include "function/mapping_literal.h"
#include "function/utf8.h"
#include "function/worker.h"
#include "qdialog/choose_gui.h"
#include "support/fake_service.h"
#include "support/form_fields.h"
#include "support/timing.h"

#include <QDir>
#include <QTemporaryDir>
#include <optional>

using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)

namespace {
const QString kConversion = QStringLiteral("/function/yjwycapi");
const QString kDashes(100, QLatin1Char('-'));
const QString kResumeQuestion = QStringLiteral("检测到上次未完成的转换，是否继续？");
const QString kDuplicateQuestion = QStringLiteral("有相同文章是否跳过");

FakeReply success(const QString &rewrite) {
    const ResultMap map = {{"code", 200},
                           {"msg", "转换成功"},
                           {"data", {{"y_content", "原文"}, {"n_content", qstringToUtf8(rewrite)}}}};
    return FakeReply::json(QByteArray::fromStdString(map.dump()));
}

QString logEntry(const QString &title, const QString &state) {
    return title + QStringLiteral("    |  ") + state + QStringLiteral("\n\n") + kDashes;
}

// Answers the real choice dialogs as they open, in order ("a", "b", or nothing for
// Escape), and keeps what each asked with its two buttons.
class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(QList<OptionalText> answers) : answers_(std::move(answers)) {
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<MyDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog == last_)
                return;
            last_ = dialog;
            asked << dialog->text_ + QLatin1Char('|') + dialog->button1_ + QLatin1Char('|') +
                         dialog->button2_;
            const OptionalText answer = answers_.isEmpty() ? OptionalText() : answers_.takeFirst();
            if (!answer)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(*answer == QStringLiteral("a") ? dialog->pushButton : dialog->pushButton_2,
                                  Qt::LeftButton);
        });
        poll_.start(10);
    }
    QStringList asked;

private:
    QList<OptionalText> answers_;
    QTimer poll_;
    QPointer<MyDialog> last_;
};
} // namespace

class TestPageBatchResume : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void resumeQuestion_data();
    void resumeQuestion();
    void goingOnWhenEveryFileWasConvertedSendsNothing();
    void retryButtonFollowsTheFolderAndSendsOnlyFailures();
    void retryKeepsTheFoldersOfItsFiles();
    void costLineAndQuestion_data();
    void costLineAndQuestion();

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<Myui> window;
    std::unique_ptr<QTemporaryDir> source;
    std::unique_ptr<QTemporaryDir> output;
    QMap<QString, FakeReply> replies; // by the article's text

    QStringList threeFiles(); // a, b, c; b is refused
    void choose(const QStringList &paths, const QString &folder);
    bool runToEnd(QAbstractButton *button);
    QStringList sentTexts() const;
    QString logText() const { return window->ui->textBrowser->toPlainText(); }
    // The output folder's manifest then says a later run began and was cut short.
    void beginRunThatNeverEnds();
};

void TestPageBatchResume::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    service->setReply(QStringLiteral("/guiapi/gui_update"),
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
    service->setHandler(kConversion, [this](const RecordedRequest &request) {
        const QString text = jsonText(
            readMappingLiteral(formFields(request.body).value(QStringLiteral("dict_data")))["content"]);
        return replies.value(text, success(QStringLiteral("改写：") + text));
    });
}

void TestPageBatchResume::init() {
    service->useAsService();
    service->clearRequests();
    replies.clear();
    Myui::conversionLimits = RequestLimits{kMustHappen, kMustHappen};
    UiPrompts::clearPresets();
    source = std::make_unique<QTemporaryDir>();
    output = std::make_unique<QTemporaryDir>();
    window = std::make_unique<Myui>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), kMustHappenMs));
    // The version check has ended, so a running worker below is one this page started.
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    window->plwyc();
}

void TestPageBatchResume::cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    window.reset();
    UiPrompts::clearPresets();
}

QStringList TestPageBatchResume::threeFiles() {
    QStringList paths;
    for (const char *name : {"a", "b", "c"}) {
        paths << source->path() + QStringLiteral("/%1.txt").arg(QLatin1String(name));
        QFile file(paths.last());
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(name) + "的文章") < 0)
            qFatal("cannot write %s", qPrintable(paths.last()));
    }
    replies[QStringLiteral("b的文章")] = FakeReply::json(R"({"code": 405, "msg": "积分不足"})");
    return paths;
}

void TestPageBatchResume::choose(const QStringList &paths, const QString &folder) {
    UiPrompts::presetOpenFileNames(paths);
    QTest::mouseClick(window->ui->pushButton_16, Qt::LeftButton);
    UiPrompts::presetExistingDirectory(folder);
    QTest::mouseClick(window->ui->pushButton_17, Qt::LeftButton);
}

bool TestPageBatchResume::runToEnd(QAbstractButton *button) {
    service->clearRequests();
    QTest::mouseClick(button, Qt::LeftButton);
    return QTest::qWaitFor(
        [&] {
            // The page lets go of a run when its thread's end arrives, a little after the end
            // report; the next start must not find it still holding on.
            return toastText(*window) == QStringLiteral("批量转换结束") && runningWorkerCount() == 0 &&
                   window->pl_backend.isNull() && window->ui->pushButton_14->isEnabled();
        },
        kMustHappenMs);
}

void TestPageBatchResume::beginRunThatNeverEnds() {
    const ManifestState before = readManifest(output->path());
    QVERIFY(before.lastRunEnded);
    ManifestWriter writer(output->path());
    QVERIFY(writer.beginRun(before.lastRun + 1, 3, nullptr));
}

QStringList TestPageBatchResume::sentTexts() const {
    QStringList texts;
    for (const RecordedRequest &request : service->requestsTo(kConversion))
        texts << jsonText(
            readMappingLiteral(formFields(request.body).value(QStringLiteral("dict_data")))["content"]);
    return texts;
}

void TestPageBatchResume::resumeQuestion_data() {
    QTest::addColumn<OptionalText>("answer");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("log");
    QTest::addColumn<bool>("cutShort"); // the first run did not end
    const QString resume = kResumeQuestion + QStringLiteral("|继 续|重 新");
    const QString duplicate = kDuplicateQuestion + QStringLiteral("|覆 盖|跳 过");
    const QString again = QStringList{logEntry("a.txt", "转换成功"), logEntry("b.txt", "积分不足"),
                                      logEntry("c.txt", "转换成功")}
                              .join('\n');
    QTest::newRow("继 续 skips the converted, sends the failed")
        << OptionalText("a") << QStringList{resume} << QStringList{"b的文章"}
        << QStringList{logEntry("a.txt", "已转换，本次跳过"), logEntry("c.txt", "已转换，本次跳过"),
                       logEntry("b.txt", "积分不足")}
               .join('\n')
        << true;
    QTest::newRow("重 新 sends all; the duplicate question follows")
        << OptionalText("b") << QStringList{resume, duplicate} << QStringList{"a的文章", "b的文章", "c的文章"}
        << again << true;
    QTest::newRow("Escape counts as 重 新") << OptionalText() << QStringList{resume, duplicate}
                                            << QStringList{"a的文章", "b的文章", "c的文章"} << again << true;
    QTest::newRow("after a run that ended only the duplicate question: 跳 过")
        << OptionalText("b") << QStringList{duplicate} << QStringList{"b的文章"}
        << logEntry("b.txt", "积分不足") << false;
    QTest::newRow("after a run that ended only the duplicate question: 覆 盖")
        << OptionalText("a") << QStringList{duplicate} << QStringList{"a的文章", "b的文章", "c的文章"}
        << again << false;
}

void TestPageBatchResume::resumeQuestion() {
    QFETCH(OptionalText, answer);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, sent);
    QFETCH(QString, log);
    QFETCH(bool, cutShort);
    const QStringList paths = threeFiles();
    choose(paths, output->path());
    {
        DialogAnswerer none({});
        QVERIFY(runToEnd(window->ui->pushButton_14));
        QCOMPARE(none.asked, QStringList());
    }
    if (cutShort)
        beginRunThatNeverEnds();
    {
        DialogAnswerer answerer({answer, OptionalText("a")});
        QVERIFY(runToEnd(window->ui->pushButton_14));
        QCOMPARE(answerer.asked, asked);
    }
    QCOMPARE(sentTexts(), sent);
    QCOMPARE(logText(), log);
    QCOMPARE(window->ui->label_43->text(), QString::number(sent.size()));
    QCOMPARE(fileBytes(output->path() + "/a.txt"), writtenBytes("改写：a的文章"));
    QCOMPARE(fileBytes(output->path() + "/c.txt"), writtenBytes("改写：c的文章"));

    // Once the sources change, nothing counts as converted before and nothing is asked
    // but the duplicate question.
    for (const QString &path : paths) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("，改过");
    }
    DialogAnswerer afterChange({OptionalText("a")});
    QVERIFY(runToEnd(window->ui->pushButton_14));
    QCOMPARE(afterChange.asked, QStringList{kDuplicateQuestion + QStringLiteral("|覆 盖|跳 过")});
    QCOMPARE(sentTexts().size(), 3);
}

void TestPageBatchResume::goingOnWhenEveryFileWasConvertedSendsNothing() {
    QStringList paths = threeFiles();
    paths.removeAt(1);
    choose(paths, output->path());
    QVERIFY(runToEnd(window->ui->pushButton_14));
    beginRunThatNeverEnds();
    service->clearRequests();
    {
        DialogAnswerer answerer({OptionalText("a")});
        QTest::mouseClick(window->ui->pushButton_14, Qt::LeftButton);
        QCOMPARE(answerer.asked, QStringList{kResumeQuestion + QStringLiteral("|继 续|重 新")});
    }
    QCOMPARE(toastText(*window), QStringLiteral("筛选后可转换的文件为空"));
    QVERIFY(window->ui->pushButton_14->isEnabled());
    QCOMPARE(window->ui->label_43->text(), QStringLiteral("0"));
    QCOMPARE(logText(), logEntry("a.txt", "已转换，本次跳过") + '\n' + logEntry("c.txt", "已转换，本次跳过"));
    QCOMPARE(runningWorkerCount(), 0);
    QCOMPARE(sentTexts(), QStringList());
}

void TestPageBatchResume::retryButtonFollowsTheFolderAndSendsOnlyFailures() {
    QPushButton *retry = window->pushButton_retryFailed;
    QCOMPARE(retry->text(), QStringLiteral("重试失败"));
    QCOMPARE(retry->parentWidget(), window->ui->frame_4);
    QCOMPARE(retry->styleSheet(), window->ui->pushButton_14->styleSheet());
    // Beside the start row, clear of every other control of the band.
    for (QWidget *other : window->ui->frame_4->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (other != retry && other->isVisible())
            QVERIFY2(!other->geometry().intersects(retry->geometry()), qPrintable(other->objectName()));
    QVERIFY(!retry->isEnabled());

    const QStringList paths = threeFiles();
    choose(paths, output->path());
    QVERIFY(runToEnd(window->ui->pushButton_14));
    QVERIFY(retry->isEnabled());
    QVERIFY(QFile::exists(failureFolderPath(output->path()) + "/b.txt"));

    // Another folder has no failures; back in this one the button comes back.
    window->ui->lineEdit_6->setText(source->path());
    QVERIFY(!retry->isEnabled());
    window->ui->lineEdit_6->setText(output->path());
    QVERIFY(retry->isEnabled());

    // A fresh choice of files does not matter: the retry takes the folder's failures.
    UiPrompts::presetOpenFileNames({});
    QTest::mouseClick(window->ui->pushButton_16, Qt::LeftButton);
    replies.remove(QStringLiteral("b的文章"));
    QVERIFY(runToEnd(retry));
    QCOMPARE(sentTexts(), QStringList{"b的文章"});
    QCOMPARE(logText(), logEntry("b.txt", "转换成功"));
    QCOMPARE(fileBytes(output->path() + "/b.txt"), writtenBytes("改写：b的文章"));
    QVERIFY(!QFile::exists(failureFolderPath(output->path()) + "/b.txt"));
    QVERIFY(!retry->isEnabled());
}

void TestPageBatchResume::retryKeepsTheFoldersOfItsFiles() {
    // The last run, from the command line, took files from two folders and both failed.
    QVERIFY(QDir(source->path()).mkpath(QStringLiteral("x")));
    QVERIFY(QDir(source->path()).mkpath(QStringLiteral("y")));
    const QString p = source->path() + QStringLiteral("/x/p.txt");
    const QString q = source->path() + QStringLiteral("/y/q.txt");
    for (const QString &path : {p, q}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileTitle(path).toUtf8() + "的文章");
    }
    ManifestWriter writer(output->path());
    QVERIFY(writer.beginRun(1, 2, nullptr));
    for (const QString &path : {p, q}) {
        ManifestEntry entry;
        entry.run = 1;
        entry.source = path;
        entry.stamp = stampOf(path);
        entry.reason = QStringLiteral("转换超时");
        QVERIFY(writer.append(entry, nullptr));
    }
    QVERIFY(writer.endRun(2, nullptr));
    // p's result is there from elsewhere; skipping it leaves q, from its own folder.
    QFile existing(output->path() + QStringLiteral("/p.txt"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();
    UiPrompts::presetExistingDirectory(output->path());
    QTest::mouseClick(window->ui->pushButton_17, Qt::LeftButton);
    QVERIFY(window->pushButton_retryFailed->isEnabled());

    DialogAnswerer answerer({OptionalText("b")});
    QVERIFY(runToEnd(window->pushButton_retryFailed));
    QCOMPARE(answerer.asked, QStringList{kDuplicateQuestion + QStringLiteral("|覆 盖|跳 过")});
    QCOMPARE(sentTexts(), QStringList{"q.txt的文章"});
    QCOMPARE(window->ui->label_43->text(), QStringLiteral("1"));
    QCOMPARE(fileBytes(output->path() + "/q.txt"), writtenBytes("改写：q.txt的文章"));
}

void TestPageBatchResume::costLineAndQuestion_data() {
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("points");
    QTest::addColumn<OptionalText>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("runs");
    QTest::newRow("guest: no cost line") << false << "0" << OptionalText() << false << true;
    QTest::newRow("points cover the run") << true << "3" << OptionalText() << false << true;
    QTest::newRow("points that are no number are shown, not compared")
        << true << "不限" << OptionalText() << false << true;
    QTest::newRow("short, 开 始") << true << "2" << OptionalText("a") << true << true;
    QTest::newRow("short, 取 消") << true << "2" << OptionalText("b") << true << false;
    QTest::newRow("short, Escape starts nothing") << true << "2" << OptionalText() << true << false;
}

void TestPageBatchResume::costLineAndQuestion() {
    QFETCH(bool, loggedIn);
    QFETCH(QString, points);
    QFETCH(OptionalText, answer);
    QFETCH(bool, asked);
    QFETCH(bool, runs);
    if (loggedIn)
        window->session = std::make_shared<ServiceSession>(service->settings());
    window->ui->label_jqm_2->setText(points);
    choose(threeFiles(), output->path());
    window->ui->textBrowser->setPlainText(QStringLiteral("上一次的日志"));

    DialogAnswerer answerer({answer});
    if (runs) {
        QVERIFY(runToEnd(window->ui->pushButton_14));
    } else {
        service->clearRequests();
        QTest::mouseClick(window->ui->pushButton_14, Qt::LeftButton);
    }
    QCOMPARE(answerer.asked,
             asked ? QStringList{QStringLiteral(
                         "可用积分不足：本次预计消耗 3 积分，可用 2 积分，是否仍然开始转换？|开 始|取 消")}
                   : QStringList());
    if (!runs) {
        QCOMPARE(sentTexts(), QStringList());
        QVERIFY(window->ui->pushButton_14->isEnabled());
        QCOMPARE(logText(), QStringLiteral("上一次的日志"));
        QCOMPARE(runningWorkerCount(), 0);
        return;
    }
    QCOMPARE(sentTexts().size(), 3);
    const QString entries = QStringList{logEntry("a.txt", "转换成功"), logEntry("b.txt", "积分不足"),
                                        logEntry("c.txt", "转换成功")}
                                .join('\n');
    const QString costLine =
        QStringLiteral(
            "本次将转换 3 篇文章，预计消耗 3 积分（每篇1积分，以服务器实际扣除为准），上次刷新时可用积分：") +
        points;
    QCOMPARE(logText(), loggedIn ? costLine + QStringLiteral("\n\n") + kDashes + '\n' + entries : entries);
}

MOXU_GUI_TEST_MAIN(TestPageBatchResume)
#include "tst_page_batch_resume.moc"
