// The batch page clicked through the real window against the fake service, which
// answers each file by its text: every per-file outcome with its log entry, result
// file, failure copy and error-log line; the progress arithmetic; the duplicate
// choice; the refusals before anything is sent; a stop mid-run; the start button
// against the end of the run's thread; a read-only folder.
#include "../conversion/single_page_fixture.h"

#include "../gui/gui_test_main.h"
#include "function/batch_files.h"
#include "function/batch_manifest.h"
#include "function/mapping_literal.h"
#include "function/utf8.h"
#include "function/worker.h"
#include "support/docx_fixtures.h"
#include "support/fake_service.h"
#include "support/form_fields.h"
#include "support/thread_end_hold.h"
#include "support/timing.h"

#include <QTemporaryDir>
#include <linux/capability.h>
#include <optional>
#include <sys/syscall.h>
#include <unistd.h>

using namespace std::chrono_literals;
using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)

namespace {
const QString kConversion = QStringLiteral("/function/yjwycapi");
const QString kDashes(100, QLatin1Char('-'));

FakeReply success(const QString &rewrite) {
    const ResultMap map = {{"code", 200},
                           {"msg", "转换成功"},
                           {"data", {{"y_content", "原文"}, {"n_content", qstringToUtf8(rewrite)}}}};
    return FakeReply::json(QByteArray::fromStdString(map.dump()));
}

QString sentContent(const RecordedRequest &request) {
    return jsonText(
        readMappingLiteral(formFields(request.body).value(QStringLiteral("dict_data")))["content"]);
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QByteArray fixture(const QString &name) {
    return fileBytes(QStringLiteral(MOXU_FIXTURES "/encodings/") + name);
}

// One entry of the log as the user reads it.
QString logEntry(const QString &title, const QString &state) {
    return title + QStringLiteral("    |  ") + state + QStringLiteral("\n\n") + kDashes;
}

// Root writes into a folder whatever its mode says; without this capability it
// obeys the mode like any user. Threads started afterwards inherit the set.
bool setFileOverride(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        if (on)
            data[cap / 32].effective |= data[cap / 32].permitted & (1u << (cap % 32));
        else
            data[cap / 32].effective &= ~(1u << (cap % 32));
    }
    return syscall(SYS_capset, &header, data) == 0;
}

// The text of every toast as it is shown. The next toast replaces one at once, and with
// the run on one kept-alive connection that can be sooner than any poll would look.
class ToastRecorder : public QObject {
public:
    QStringList texts;
    ToastRecorder() { qApp->installEventFilter(this); }
    ~ToastRecorder() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show)
            if (auto *toast = qobject_cast<WinForm *>(watched)) {
                QTextDocument document;
                document.setHtml(toast->lb->text());
                texts << document.toPlainText();
            }
        return false;
    }
};
} // namespace

class TestPageBatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyOutcomeOfAFolderRun();
    void progressShowsTruncatedSums_data();
    void progressShowsTruncatedSums();
    void duplicateChoice_data();
    void duplicateChoice();
    void refusedBeforeAnythingIsSent_data();
    void refusedBeforeAnythingIsSent();
    void stopFinishesTheFileInHandAndHoldsTheStartMeanwhile();
    void startComesBackOnlyWhenTheRunsThreadHasEnded();
    void readOnlyOutputFolderFailsEachFileAndTouchesNothing();

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<Myui> window;
    std::unique_ptr<QTemporaryDir> source;
    std::unique_ptr<QTemporaryDir> output;
    QMap<QString, FakeReply> replies; // by the article's text

    QString sourceFile(const QString &title, const QByteArray &bytes);
    void choose(const QStringList &paths, const QString &folder);
    void start();
    bool waitForEnd();
    QString logText() const { return window->ui->textBrowser->toPlainText(); }
};

void TestPageBatch::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    service->setReply(QStringLiteral("/guiapi/gui_update"),
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
    service->setHandler(kConversion, [this](const RecordedRequest &request) {
        return replies.value(sentContent(request), success(QStringLiteral("默认改写")));
    });
}

void TestPageBatch::init() {
    service->useAsService();
    service->clearRequests();
    replies.clear();
    // Only the file whose reply never comes may run into the read limit; every other
    // reply must beat it even on a loaded machine under a sanitizer.
    Myui::conversionLimits = RequestLimits{kMustHappen, std::chrono::milliseconds(mustHappenWithin(1000))};
    UiPrompts::clearPresets();
    QFile::remove(errorLogPath());
    source = std::make_unique<QTemporaryDir>();
    output = std::make_unique<QTemporaryDir>();
    window = std::make_unique<Myui>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), kMustHappenMs));
    // The version check has ended, so a running worker below is one this page started.
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    window->plwyc();
}

void TestPageBatch::cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    window.reset();
    UiPrompts::clearPresets();
}

QString TestPageBatch::sourceFile(const QString &title, const QByteArray &bytes) {
    const QString path = source->path() + QLatin1Char('/') + title;
    writeFile(path, bytes);
    return path;
}

void TestPageBatch::choose(const QStringList &paths, const QString &folder) {
    UiPrompts::presetOpenFileNames(paths);
    QTest::mouseClick(window->ui->pushButton_16, Qt::LeftButton);
    UiPrompts::presetExistingDirectory(folder);
    QTest::mouseClick(window->ui->pushButton_17, Qt::LeftButton);
}

void TestPageBatch::start() {
    QTest::mouseClick(window->ui->pushButton_14, Qt::LeftButton);
}

bool TestPageBatch::waitForEnd() {
    // The start button comes back after the end toast, once the run's thread has ended.
    return QTest::qWaitFor([&] { return toastText(*window) == QStringLiteral("批量转换结束"); },
                           kMustHappenMs) &&
           QTest::qWaitFor([&] { return window->ui->pushButton_14->isEnabled(); }, kMustHappenMs) &&
           window->ui->progressBar->value() == 100;
}

void TestPageBatch::everyOutcomeOfAFolderRun() {
    const QString okText = QStringLiteral("第一篇文章，转换会成功。");
    const QString refusedText = QStringLiteral("第二篇文章，积分不够。");
    const QString otherCodeText = QStringLiteral("第三篇文章，服务给出别的代码。");
    const QString status500Text = QStringLiteral("第四篇文章，服务器出错。");
    const QString slowText = QStringLiteral("第五篇文章，回复来得太迟。");
    const QString droppedText = QStringLiteral("第六篇文章，连接断开。");
    const QString brokenText = QString::fromUtf8(fixture(QStringLiteral("gbk_broken.expected")));
    const QString longestText = QString::fromUtf8(fixture(QStringLiteral("exact5000.expected")));
    replies[okText] = success(QStringLiteral("改写后的第一篇\n第二行"));
    replies[refusedText] = FakeReply::json(R"({"code": 405, "msg": "积分不足，请充值"})");
    replies[otherCodeText] = FakeReply::json(R"({"code": 300, "msg": "不会显示"})");
    replies[status500Text] = FakeReply::text("<html>oops</html>", "text/html", 500);
    replies[slowText] = FakeReply::never();
    replies[droppedText] = FakeReply::drop();
    replies[brokenText] = FakeReply::json(R"({"code": 406.0, "msg": "内容违规"})");
    replies[longestText] = success(QStringLiteral("五千字的改写"));

    const QStringList paths{
        sourceFile(QStringLiteral("01.txt"), okText.toUtf8()),
        sourceFile(QStringLiteral("02.txt"), refusedText.toUtf8()),
        sourceFile(QStringLiteral("03.txt"), otherCodeText.toUtf8()),
        sourceFile(QStringLiteral("04.txt"), status500Text.toUtf8()),
        sourceFile(QStringLiteral("05.txt"), slowText.toUtf8()),
        sourceFile(QStringLiteral("06.txt"), droppedText.toUtf8()),
        sourceFile(QStringLiteral("07.txt"), fixture(QStringLiteral("gbk_broken.txt"))),
        sourceFile(QStringLiteral("08.txt"), fixture(QStringLiteral("binary.txt"))),
        sourceFile(QStringLiteral("09.txt"), fixture(QStringLiteral("over5001.txt"))),
        sourceFile(QStringLiteral("10.txt"), QByteArray(int(kMaxSourceFileBytes) + 1, 'a')),
        sourceFile(QStringLiteral("11.txt"), fixture(QStringLiteral("exact5000.txt"))),
        source->path() + QStringLiteral("/12.txt"), // gone since it was chosen
    };
    choose(paths, output->path());
    QCOMPARE(window->ui->lineEdit_5->text(), paths.join(QString()));
    QCOMPARE(window->ui->label_43->text(), QStringLiteral("12"));
    window->ui->radioButton_20->click();
    window->ui->checkBox_11->click();
    QList<int> progress;
    connect(window->ui->progressBar, &QProgressBar::valueChanged, [&](int value) { progress << value; });
    ToastRecorder toasts;

    start();
    QCOMPARE(toastText(*window), QStringLiteral("正在转换中，请等待..."));
    QVERIFY(!window->ui->pushButton_14->isEnabled());
    QVERIFY(waitForEnd());

    const QString expectedLog =
        QStringList{
            logEntry(QStringLiteral("01.txt"), QStringLiteral("转换成功")),
            logEntry(QStringLiteral("02.txt"), QStringLiteral("积分不足，请充值")),
            logEntry(QStringLiteral("03.txt"), QStringLiteral("转换失败")),
            logEntry(QStringLiteral("05.txt"), QStringLiteral("转换超时")),
            logEntry(QStringLiteral("07.txt"), QStringLiteral("内容违规")),
            logEntry(QStringLiteral("08.txt"), QStringLiteral("无法读取的文本编码")),
            logEntry(QStringLiteral("09.txt"), QStringLiteral("文章大小超过限制")),
            logEntry(QStringLiteral("10.txt"), QStringLiteral("文章大小超过限制")),
            logEntry(QStringLiteral("11.txt"), QStringLiteral("转换成功")),
            logEntry(QStringLiteral("12.txt"), QStringLiteral("无法读取的文本编码")),
        }
            .join(QLatin1Char('\n'));
    QCOMPARE(logText(), expectedLog);
    QCOMPARE(window->ui->label_25->text(), QStringLiteral("12"));
    // Files 4 and 6 report no entry, so the bar skips their values.
    QCOMPARE(progress, (QList<int>{8, 16, 25, 41, 58, 66, 75, 83, 91, 99, 100}));
    QVERIFY2(toasts.texts.contains(QStringLiteral("服务器内部错误")), qPrintable(toasts.texts.join(',')));
    QVERIFY2(toasts.texts.contains(QStringLiteral("转换失败")), qPrintable(toasts.texts.join(',')));

    // What went on the wire: the eight files that could be read, in order, in batch mode.
    const QList<RecordedRequest> sent = service->requestsTo(kConversion);
    QCOMPARE(sent.size(), 8);
    const QStringList sentTexts{okText,   refusedText, otherCodeText, status500Text,
                                slowText, droppedText, brokenText,    longestText};
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(sentContent(sent[i]), sentTexts[i]);
    const auto fields = formFields(sent[0].body);
    QCOMPARE(readMappingLiteral(fields["dict_data"])["aitd"].get<std::string>(), "Ai3");
    QCOMPARE(fields["option_data2"], QStringLiteral("False"));
    QCOMPARE(fields["option_data5"], QStringLiteral("true"));
    QCOMPARE(fields["option_data6"], QStringLiteral("False"));
    QCOMPARE(fields["type_msg"], QStringLiteral("PC客户端批量模式"));

    // Result files, and failure copies of the decoded text (the stray GBK bytes are gone).
    const QString out = output->path();
    QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), (QStringList{"01.txt", "11.txt"}));
    QCOMPARE(fileBytes(out + QStringLiteral("/01.txt")),
             writtenBytes(QStringLiteral("改写后的第一篇\n第二行")));
    QCOMPARE(fileBytes(out + QStringLiteral("/11.txt")), writtenBytes(QStringLiteral("五千字的改写")));
    const QString failed = failureFolderPath(out);
    QCOMPARE(QDir(failed).entryList(QDir::Files, QDir::Name),
             (QStringList{"02.txt", "03.txt", "04.txt", "06.txt", "07.txt"}));
    QCOMPARE(fileBytes(failed + QStringLiteral("/02.txt")), writtenBytes(refusedText));
    QCOMPARE(fileBytes(failed + QStringLiteral("/03.txt")), writtenBytes(otherCodeText));
    QCOMPARE(fileBytes(failed + QStringLiteral("/04.txt")), writtenBytes(status500Text));
    QCOMPARE(fileBytes(failed + QStringLiteral("/06.txt")), writtenBytes(droppedText));
    QCOMPARE(fileBytes(failed + QStringLiteral("/07.txt")), writtenBytes(brokenText));
    // Only the dropped connection is a failure the worker logs.
    QString why;
    QVERIFY2(logHoldsOne(LogRecord::Worker, &why), qPrintable(why));

    const QString screens = QStringLiteral(MOXU_BINARY_DIR "/screens");
    QVERIFY(QDir().mkpath(screens));
    QVERIFY(window->grab().save(screens + QStringLiteral("/1_batch_run.png")));
}

void TestPageBatch::progressShowsTruncatedSums_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<QList<int>>("values");
    QTest::newRow("three files") << 3 << QList<int>{33, 66, 100};
    QTest::newRow("seven files") << 7 << QList<int>{14, 28, 42, 57, 71, 85, 100};
    QTest::newRow("twelve files stop at 99 until the end report")
        << 12 << QList<int>{8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91, 99, 100};
}

void TestPageBatch::progressShowsTruncatedSums() {
    QFETCH(int, files);
    QFETCH(QList<int>, values);
    QStringList paths;
    for (int i = 0; i < files; ++i)
        paths << sourceFile(QStringLiteral("%1.txt").arg(i), QStringLiteral("文章%1").arg(i).toUtf8());
    choose(paths, output->path());
    QList<int> seen;
    connect(window->ui->progressBar, &QProgressBar::valueChanged, [&](int value) { seen << value; });
    const int connectionsBefore = service->totalConnections();
    start();
    QVERIFY(waitForEnd());
    QCOMPARE(seen, values);
    QCOMPARE(window->ui->label_25->text(), QString::number(files));
    // A guest's run keeps one client: a connection (and handshake) per file made a
    // 2000-file run sixteen times slower than the same requests on one connection.
    QCOMPARE(service->totalConnections() - connectionsBefore, 1);
}

void TestPageBatch::duplicateChoice_data() {
    QTest::addColumn<QString>("first"); // the source whose result a.txt exists
    QTest::addColumn<OptionalText>("answer");
    QTest::addColumn<QStringList>("converted");
    QTest::newRow("覆 盖 converts both and replaces the existing result")
        << "a.txt" << OptionalText("a") << QStringList{"a.txt", "b.txt"};
    QTest::newRow("Escape counts as 覆 盖") << "a.txt" << OptionalText() << QStringList{"a.txt", "b.txt"};
    QTest::newRow("跳 过 leaves the existing result alone")
        << "a.txt" << OptionalText("b") << QStringList{"b.txt"};
    QTest::newRow("a document's .txt result counts: 覆 盖 replaces it")
        << "a.docx" << OptionalText("a") << QStringList{"a.docx", "b.txt"};
    QTest::newRow("a document's .txt result counts: 跳 过 leaves it alone")
        << "a.docx" << OptionalText("b") << QStringList{"b.txt"};
}

void TestPageBatch::duplicateChoice() {
    QFETCH(QString, first);
    QFETCH(OptionalText, answer);
    QFETCH(QStringList, converted);
    QStringList paths{source->path() + QLatin1Char('/') + first,
                      sourceFile(QStringLiteral("b.txt"), "乙文章")};
    if (first.endsWith(QLatin1String(".docx")))
        QVERIFY(docx_fixtures::writeParagraphs(paths[0], {QStringLiteral("甲文章")}));
    else
        writeFile(paths[0], "甲文章");
    writeFile(output->path() + QStringLiteral("/a.txt"), "旧的结果");
    replies[QStringLiteral("甲文章")] = success(QStringLiteral("甲改写"));
    replies[QStringLiteral("乙文章")] = success(QStringLiteral("乙改写"));
    choose(paths, output->path());
    UiPrompts::presetChoice(answer);
    start();
    QCOMPARE(UiPrompts::pendingPresets(), 0);
    QCOMPARE(window->ui->label_43->text(), QString::number(converted.size()));
    QVERIFY(waitForEnd());
    QStringList logged;
    for (const QString &title : converted)
        logged << logEntry(title, QStringLiteral("转换成功"));
    QCOMPARE(logText(), logged.join(QLatin1Char('\n')));
    QCOMPARE(service->requestsTo(kConversion).size(), converted.size());
    QCOMPARE(window->ui->label_25->text(), QString::number(converted.size()));
    QCOMPARE(fileBytes(output->path() + QStringLiteral("/a.txt")),
             converted.contains(first) ? writtenBytes(QStringLiteral("甲改写")) : QByteArray("旧的结果"));
    QCOMPARE(fileBytes(output->path() + QStringLiteral("/b.txt")), writtenBytes(QStringLiteral("乙改写")));
}

void TestPageBatch::refusedBeforeAnythingIsSent_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("success");
    QTest::newRow("no file chosen") << "no files"
                                    << "未选择文章,请设置" << false;
    QTest::newRow("no output folder") << "no folder"
                                      << "未选择输出目录,请设置" << false;
    QTest::newRow("file text typed, no file chosen through the dialog")
        << "typed files"
        << "请点击“浏 览”选择要转换的文章" << false;
    QTest::newRow("an output folder that does not exist") << "missing folder"
                                                          << "输出目录无法打开,请重新设置" << false;
    QTest::newRow("the output folder is the folder of the files")
        << "source folder"
        << "输出目录不能是原文章所在的文件夹,请重新设置" << false;
    QTest::newRow("every file exists and 跳 过 was chosen") << "all skipped"
                                                            << "筛选后可转换的文件为空" << true;
    QTest::newRow("a .txt and a .docx that would give one result")
        << "same result"
        << "a.txt与a.docx转换后同名,请只选其一" << false;
}

void TestPageBatch::refusedBeforeAnythingIsSent() {
    QFETCH(QString, setup);
    QFETCH(QString, toast);
    QFETCH(bool, success);
    const QStringList paths{sourceFile(QStringLiteral("a.txt"), "甲文章"),
                            sourceFile(QStringLiteral("b.txt"), "乙文章")};
    if (setup == QLatin1String("no files")) {
        choose({}, output->path());
    } else if (setup == QLatin1String("no folder")) {
        choose(paths, QString());
    } else if (setup == QLatin1String("typed files")) {
        choose({}, output->path());
        window->ui->lineEdit_5->setText(paths.join(QString()));
    } else if (setup == QLatin1String("missing folder")) {
        choose(paths, output->path() + QStringLiteral("/gone"));
    } else if (setup == QLatin1String("same result")) {
        choose(paths + QStringList{sourceFile(QStringLiteral("a.docx"), "PK")}, output->path());
        UiPrompts::presetChoice(QStringLiteral("a")); // must never be asked
    } else if (setup == QLatin1String("source folder")) {
        choose(paths, source->path());
        UiPrompts::presetChoice(QStringLiteral("a")); // must never be asked
    } else {
        writeFile(output->path() + QStringLiteral("/a.txt"), "旧");
        writeFile(output->path() + QStringLiteral("/b.txt"), "旧");
        choose(paths, output->path());
        UiPrompts::presetChoice(QStringLiteral("b"));
    }
    const QStringList before = QDir(output->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    start();
    QCOMPARE(toastText(*window), toast);
    QCOMPARE(toastStyle(*window), success ? kSuccessStyle : kFailureStyle);
    QVERIFY(window->ui->pushButton_14->isEnabled());
    QCOMPARE(runningWorkerCount(), 0);
    QVERIFY(!window->pl_backend);
    QTest::qWait(100);
    QCOMPARE(service->requestsTo(kConversion).size(), 0);
    QCOMPARE(QDir(output->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(fileBytes(paths[0]), QByteArray("甲文章"));
    if (setup == QLatin1String("source folder") || setup == QLatin1String("same result"))
        QCOMPARE(UiPrompts::pendingPresets(), 1);
    if (setup == QLatin1String("all skipped"))
        QCOMPARE(window->ui->label_43->text(), QStringLiteral("0"));
}

void TestPageBatch::stopFinishesTheFileInHandAndHoldsTheStartMeanwhile() {
    QStringList paths;
    for (int i = 0; i < 3; ++i)
        paths << sourceFile(QStringLiteral("%1.txt").arg(i), QStringLiteral("文章%1").arg(i).toUtf8());
    replies[QStringLiteral("文章0")] = success(QStringLiteral("慢的改写")).withDelay(1500ms);
    Myui::conversionLimits = RequestLimits{kMustHappen, kMustHappen};
    choose(paths, output->path());
    start();
    QTRY_COMPARE_WITH_TIMEOUT(service->requestsTo(kConversion).size(), 1, kMustHappenMs);
    QTest::mouseClick(window->ui->pushButton_26, Qt::LeftButton);

    // The stopped run still owns the folder and the log: no start until it has ended.
    QVERIFY(!window->ui->pushButton_14->isEnabled());
    const QString shown = toastText(*window);
    start();
    QCOMPARE(toastText(*window), shown);

    QVERIFY(waitForEnd());
    QCOMPARE(logText(), logEntry(QStringLiteral("0.txt"), QStringLiteral("转换成功")));
    QCOMPARE(fileBytes(output->path() + QStringLiteral("/0.txt")), writtenBytes(QStringLiteral("慢的改写")));
    QCOMPARE(window->ui->label_25->text(), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    // The page lets go of the run when the thread's end reaches it, a little after the
    // worker has left the running set; the worker is deleted right after that.
    QTRY_VERIFY_WITH_TIMEOUT(window->pl_backend.isNull(), kMustHappenMs);
    QCOMPARE(service->requestsTo(kConversion).size(), 1);

    // Once the stopped run has ended, a start runs again (over the result it left):
    // "重 新" to the question whether to go on after the stopped run, then "覆 盖".
    UiPrompts::presetChoice(QStringLiteral("b"));
    UiPrompts::presetChoice(QStringLiteral("a"));
    start();
    QCOMPARE(toastText(*window), QStringLiteral("正在转换中，请等待..."));
    QVERIFY(waitForEnd());
    QCOMPARE(service->requestsTo(kConversion).size(), 4);
}

void TestPageBatch::startComesBackOnlyWhenTheRunsThreadHasEnded() {
    // A failed file, so that "重试失败" has something to take once the run has ended.
    replies[QStringLiteral("乙文章")] = FakeReply::json(R"({"code": 300, "msg": "失败"})");
    const QStringList paths{sourceFile(QStringLiteral("a.txt"), "甲文章"),
                            sourceFile(QStringLiteral("b.txt"), "乙文章")};
    QPushButton *retry = window->pushButton_retryFailed;
    {
        ThreadEndHold hold("function_zh::BackendThread_piliang");
        choose(paths, output->path());
        start();
        QTRY_COMPARE_WITH_TIMEOUT(toastText(*window), QStringLiteral("批量转换结束"), kMustHappenMs);
        QTRY_COMPARE_WITH_TIMEOUT(hold.held(), 1, kMustHappenMs);
        // The end report is in, the thread is not done: neither button may take a click.
        QVERIFY(!window->ui->pushButton_14->isEnabled());
        QVERIFY(!retry->isEnabled());
        const QString shown = toastText(*window);
        start();
        QCOMPARE(toastText(*window), shown);
        QCOMPARE(service->requestsTo(kConversion).size(), 2);
    }
    QTRY_VERIFY_WITH_TIMEOUT(window->ui->pushButton_14->isEnabled() && retry->isEnabled(), kMustHappenMs);

    // The first click on either enabled button starts a run.
    QTest::mouseClick(retry, Qt::LeftButton);
    QCOMPARE(toastText(*window), QStringLiteral("正在转换中，请等待..."));
    QVERIFY(waitForEnd());
    QCOMPARE(service->requestsTo(kConversion).size(), 3);
    QTemporaryDir another;
    choose(paths, another.path());
    start();
    QCOMPARE(toastText(*window), QStringLiteral("正在转换中，请等待..."));
    QVERIFY(waitForEnd());
    QCOMPARE(service->requestsTo(kConversion).size(), 5);
}

void TestPageBatch::readOnlyOutputFolderFailsEachFileAndTouchesNothing() {
    const QStringList paths{sourceFile(QStringLiteral("a.txt"), "甲文章"),
                            sourceFile(QStringLiteral("b.txt"), "乙文章")};
    replies[QStringLiteral("乙文章")] = FakeReply::json(R"({"code": 405, "msg": "积分不足"})");
    QVERIFY(QFile::setPermissions(output->path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    const auto restore = qScopeGuard([&] {
        setFileOverride(true);
        QFile::setPermissions(output->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    setFileOverride(false);
    if (QDir(output->path()).mkdir(QStringLiteral("probe"))) {
        QDir(output->path()).rmdir(QStringLiteral("probe"));
        QSKIP("this process writes into read-only folders");
    }
    choose(paths, output->path());
    start();
    QVERIFY(waitForEnd());
    // Neither file reports an entry: each ends in a failure report.
    QCOMPARE(logText(), QString());
    QCOMPARE(window->ui->label_25->text(), QStringLiteral("0"));
    QCOMPARE(service->requestsTo(kConversion).size(), 2);
    QCOMPARE(QDir(output->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
    // The run's manifest first, then per file: the record of the failed write, then the
    // one of the failure copy.
    const QStringList records =
        QString::fromUtf8(readErrorLog()).split(QStringLiteral("\n"), Qt::SkipEmptyParts);
    QCOMPARE(records.size(), 5);
    QVERIFY2(records[0].contains(kManifestName), qPrintable(records[0]));
    QVERIFY2(records[1].contains(QStringLiteral("a.txt")), qPrintable(records[1]));
    QVERIFY2(records[3].contains(kFailureFolderName), qPrintable(records[3]));
}

MOXU_GUI_TEST_MAIN(TestPageBatch)
#include "tst_page_batch.moc"
