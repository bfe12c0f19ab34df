// The single-article page clicked through the real window against the fake service:
// every outcome of a conversion, what goes on the wire, the length limit, copy,
// export, the similarity gauge and the busy overlay while a request is in flight.
#include "single_page_fixture.h"

#include "../gui/gui_test_main.h"
#include "Lib/WaterRippleProgressBar.h"
#include "function/mapping_literal.h"
#include "function/worker.h"
#include "maingui/uiprompts.h"
#include "support/fake_service.h"
#include "support/timing.h"
#include "support/form_fields.h"

#include <QClipboard>
#include <QUrlQuery>
#include <future>
#include <optional>
#include <unistd.h>

using namespace std::chrono_literals;
Q_DECLARE_METATYPE(FakeReply)
Q_DECLARE_METATYPE(LogRecord)
using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)

namespace {
const char *kConversion = "/function/yjwycapi";

FakeReply success(const QByteArray &source, const QByteArray &rewrite, const QByteArray &msg = "转换成功") {
    const ResultMap map = {
        {"code", 200},
        {"msg", msg.toStdString()},
        {"data", {{"y_content", source.toStdString()}, {"n_content", rewrite.toStdString()}}}};
    return FakeReply::json(QByteArray::fromStdString(map.dump()));
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};
} // namespace

class TestPageSingle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void requestCarriesChannelAndOptions_data();
    void requestCarriesChannelAndOptions();
    void lengthIsCountedInCodePoints_data();
    void lengthIsCountedInCodePoints();
    void backKeepsTheInputAndClearEmptiesIt();
    void counterFollowsTheInput();
    void copyAndExportTakeTheRenderedText();
    void exportDialogsAndFailures_data();
    void exportDialogsAndFailures();
    void similarityGaugeShowsAndTheNextConversionHidesIt();
    void overlayAnimatesAndWindowRepaintsWhileWaiting();

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<Myui> window;
    QTemporaryDir exports;

    void convert(const QString &text);
    bool waitForOutcome(const QString &toast);
};

void TestPageSingle::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    service->setReply("/guiapi/gui_update",
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
}

void TestPageSingle::init() {
    service->useAsService();
    service->clearRequests();
    service->setReply(kConversion, success("原", "新"));
    Myui::conversionLimits = RequestLimits{};
    UiPrompts::clearPresets();
    QFile::remove(errorLogPath());
    window = openSinglePage();
    QVERIFY(window);
}

void TestPageSingle::cleanup() {
    // A worker still running would write into the next test's log.
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    window.reset();
    UiPrompts::clearPresets();
}

void TestPageSingle::convert(const QString &text) {
    window->ui->textEdit->setPlainText(text);
    QTest::mouseClick(window->ui->pushButton_15, Qt::LeftButton);
}

// The outcome has arrived once its toast is up; the overlay and the button are then released.
bool TestPageSingle::waitForOutcome(const QString &toast) {
    if (!QTest::qWaitFor([&] { return toastText(*window) == toast; }, kMustHappenMs))
        return false;
    return toastText(*window) == toast && !window->loading_mask->isVisible() &&
           window->ui->pushButton_15->isEnabled();
}

void TestPageSingle::outcomes_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<LogRecord>("log");
    const FakeReply unused;
    QTest::newRow("code 200 fills the result page")
        << success("原文", "改写") << false << "转换成功" << true << LogRecord::None;
    QTest::newRow("code 200.0 is success too")
        << FakeReply::json(
               R"({"code": 200.0, "msg": "好了", "data": {"y_content": "原文", "n_content": "改写"}})")
        << false << "好了" << true << LogRecord::None;
    QTest::newRow("another code shows the service's msg as a failure")
        << FakeReply::json(R"({"code": 406, "msg": "今日免费转换次数已用完"})") << false
        << "今日免费转换次数已用完" << false << LogRecord::None;
    QTest::newRow("status 500 with an HTML body")
        << FakeReply::text("<html><b>oops</b></html>", "text/html", 500) << false << "服务器内部错误" << false
        << LogRecord::None;
    QTest::newRow("status 200 with a body that is not JSON")
        << FakeReply::text("OK", "text/plain") << false << "转换失败" << false << LogRecord::None;
    QTest::newRow("no reply data within the time limit")
        << FakeReply::never() << false << "转换超时" << false << LogRecord::None;
    QTest::newRow("connection refused: the worker logs it")
        << unused << true << "转换失败" << false << LogRecord::Worker;
    QTest::newRow("a map without code")
        << FakeReply::json(R"({"msg": "好"})") << false << "转换失败" << false << LogRecord::Handler;
    QTest::newRow("a map without msg")
        << FakeReply::json(R"({"code": 200, "data": {"y_content": "a", "n_content": "b"}})") << false
        << "转换失败" << false << LogRecord::Handler;
    QTest::newRow("code 200 without data") << FakeReply::json(R"({"code": 200, "msg": "好"})") << false
                                           << "转换失败" << false << LogRecord::Handler;
    QTest::newRow("code 200 with data lacking n_content")
        << FakeReply::json(R"({"code": 200, "msg": "好", "data": {"y_content": "a"}})") << false << "转换失败"
        << false << LogRecord::Handler;
}

void TestPageSingle::outcomes() {
    QFETCH(FakeReply, reply);
    QFETCH(bool, refused);
    QFETCH(QString, toast);
    QFETCH(bool, succeeds);
    QFETCH(LogRecord, log);
    ClosedPort closed;
    if (refused)
        overrideServiceSettings({closed.baseUrl(), service->caFile()});
    service->setReply(kConversion, reply);
    // Only the row about the read limit gets a short one, with all the room to connect
    // that a loaded machine needs; every other reply must arrive.
    if (reply.delay.count() > 0)
        Myui::conversionLimits = RequestLimits{kMustHappen, 1000ms};
    window->ui->textEdit_9->setPlainText(QStringLiteral("旧原文"));
    window->ui->textEdit_10->setPlainText(QStringLiteral("旧结果"));

    convert(QStringLiteral("一篇文章"));
    QVERIFY(window->loading_mask->isVisible());
    QVERIFY(!window->ui->pushButton_15->isEnabled());
    QVERIFY2(waitForOutcome(toast), qPrintable(toastText(*window)));
    QCOMPARE(toastStyle(*window), succeeds ? kSuccessStyle : kFailureStyle);
    QCOMPARE(window->ui->stackedWidget_3->currentIndex(), succeeds ? 1 : 0);
    QCOMPARE(window->ui->textEdit_9->toPlainText(),
             succeeds ? QStringLiteral("原文") : QStringLiteral("旧原文"));
    QCOMPARE(window->ui->textEdit_10->toPlainText(),
             succeeds ? QStringLiteral("改写") : QStringLiteral("旧结果"));
    QCOMPARE(window->ui->textEdit->toPlainText(), QStringLiteral("一篇文章"));
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    QString why;
    QVERIFY2(logHoldsOne(log, &why), qPrintable(why));
}

void TestPageSingle::requestCarriesChannelAndOptions_data() {
    QTest::addColumn<QString>("channel"); // object name of the radio button to click, if any
    QTest::addColumn<QList<bool>>("ticks");
    QTest::addColumn<QString>("aitd");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("nothing ticked: Ai1 and three False")
        << "" << QList<bool>{false, false, false} << "Ai1" << QStringList{"False", "False", "False"};
    QTest::newRow("ai3(原创) sends Ai3, everything ticked sends true")
        << "radioButton_8" << QList<bool>{true, true, true} << "Ai3" << QStringList{"true", "true", "true"};
    QTest::newRow("Ai2 with 保留图片 only") << "radioButton_7" << QList<bool>{false, true, false} << "Ai2"
                                            << QStringList{"False", "true", "False"};
    QTest::newRow("ai4 with 文字排版 only") << "radioButton_9" << QList<bool>{true, false, false} << "Ai4"
                                            << QStringList{"true", "False", "False"};
    QTest::newRow("ai5 with 去除标签 only") << "radioButton_12" << QList<bool>{false, false, true} << "Ai5"
                                            << QStringList{"False", "False", "true"};
}

void TestPageSingle::requestCarriesChannelAndOptions() {
    QFETCH(QString, channel);
    QFETCH(QList<bool>, ticks);
    QFETCH(QString, aitd);
    QFETCH(QStringList, options);
    if (!channel.isEmpty())
        window->findChild<QRadioButton *>(channel)->click();
    window->ui->checkBox_4->setChecked(ticks[0]);
    window->ui->checkBox_9->setChecked(ticks[1]);
    window->ui->checkBox_10->setChecked(ticks[2]);
    const QString text = QStringLiteral("第一段 'quoted'\n第二段 😀");
    convert(text);
    QVERIFY(waitForOutcome(QStringLiteral("转换成功")));

    const auto sent = service->requestsTo(kConversion);
    QCOMPARE(sent.size(), 1);
    QVERIFY2(!sent[0].hasHeader("Cookie"), sent[0].header("Cookie").constData());
    const auto fields = formFields(sent[0].body);
    QCOMPARE(fields.keys(),
             (QStringList{"dict_data", "option_data2", "option_data5", "option_data6", "type_msg"}));
    const ResultMap expected = {{"title", ""}, {"aitd", aitd.toStdString()}, {"content", text.toStdString()}};
    QCOMPARE(fields["dict_data"], writeMappingLiteral(expected));
    QCOMPARE(readMappingLiteral(fields["dict_data"]), expected);
    QCOMPARE((QStringList{fields["option_data2"], fields["option_data5"], fields["option_data6"]}), options);
    QCOMPARE(fields["type_msg"], QStringLiteral("PC客户端单篇模式"));
    // The order of the fields on the wire.
    QVERIFY(sent[0].body.startsWith("dict_data="));
    QVERIFY(sent[0].body.indexOf("&option_data2=") < sent[0].body.indexOf("&option_data5="));
    QVERIFY(sent[0].body.indexOf("&option_data5=") < sent[0].body.indexOf("&option_data6="));
    QVERIFY(sent[0].body.indexOf("&option_data6=") < sent[0].body.indexOf("&type_msg="));
}

void TestPageSingle::lengthIsCountedInCodePoints_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("counter");
    const QString emoji = QStringLiteral("😀");
    QTest::newRow("5000 characters outside the BMP are sent") << emoji.repeated(5000) << "转换成功"
                                                              << "5000";
    QTest::newRow("5001 of them are refused and counted")
        << emoji.repeated(5001) << "超过5000字限制，无法转换"
        << "5001";
    QTest::newRow("line breaks and spaces count: 4999 + line feed + space")
        << QString(4998, QChar(0x6587)) + QStringLiteral("\n \n") << "超过5000字限制，无法转换"
        << "5001";
    QTest::newRow("exactly 5000 Chinese characters are sent") << QString(5000, QChar(0x6587)) << "转换成功"
                                                              << "5000";
    QTest::newRow("empty text is refused") << QString() << "请输入内容后转换"
                                           << "0";
    QTest::newRow("whitespace alone is not empty and is sent") << QStringLiteral(" \n\n  ") << "转换成功"
                                                               << "5";
}

void TestPageSingle::lengthIsCountedInCodePoints() {
    QFETCH(QString, text);
    QFETCH(QString, toast);
    QFETCH(QString, counter);
    const bool sent = toast == QStringLiteral("转换成功");
    convert(text);
    QVERIFY2(waitForOutcome(toast), qPrintable(toastText(*window)));
    QCOMPARE(toastStyle(*window), sent ? kSuccessStyle : kFailureStyle);
    QTRY_COMPARE_WITH_TIMEOUT(window->ui->label_39->text(), counter, kMustHappenMs);
    const auto requests = service->requestsTo(kConversion);
    QCOMPARE(requests.size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(readMappingLiteral(formFields(requests[0].body)["dict_data"])["content"].get<std::string>(),
                 text.toStdString());
    QCOMPARE(window->ui->stackedWidget_3->currentIndex(), sent ? 1 : 0);
}

void TestPageSingle::backKeepsTheInputAndClearEmptiesIt() {
    convert(QStringLiteral("再来一次"));
    QVERIFY(waitForOutcome(QStringLiteral("转换成功")));
    QTest::mouseClick(window->ui->pushButton_64, Qt::LeftButton);
    QCOMPARE(window->ui->stackedWidget_3->currentIndex(), 0);
    QCOMPARE(window->ui->textEdit->toPlainText(), QStringLiteral("再来一次"));
    // Converting the same text again with another channel.
    window->ui->radioButton_7->click();
    QTest::mouseClick(window->ui->pushButton_15, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(service->requestsTo(kConversion).size(), 2, kMustHappenMs);
    QTRY_COMPARE_WITH_TIMEOUT(window->ui->stackedWidget_3->currentIndex(), 1, kMustHappenMs);
    QTest::mouseClick(window->ui->pushButton_64, Qt::LeftButton);
    QTest::mouseClick(window->ui->pushButton_32, Qt::LeftButton);
    QCOMPARE(window->ui->textEdit->toPlainText(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(window->ui->label_39->text(), QStringLiteral("0"), kMustHappenMs);
}

void TestPageSingle::counterFollowsTheInput() {
    QTextEdit *input = window->ui->textEdit;
    QLabel *counter = window->ui->label_39;
    // 297 characters, a line break, one character outside the BMP, a line break: 300 code points.
    input->setPlainText(QString(297, QChar(0x6587)) + QStringLiteral("\n😀\n"));
    // Counted once the edits pause, not on the way: a paste leaves the GUI thread at once.
    QCOMPARE(counter->text(), QStringLiteral("0"));
    QTRY_COMPARE_WITH_TIMEOUT(counter->text(), QStringLiteral("300"), kMustHappenMs);
    QTextCursor cursor(input->document());
    cursor.movePosition(QTextCursor::End);
    for (const QString &typed : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("𝄞")})
        cursor.insertText(typed);
    QTRY_COMPARE_WITH_TIMEOUT(counter->text(), QStringLiteral("303"), kMustHappenMs);
    cursor.movePosition(QTextCursor::Start);
    cursor.deleteChar();
    QTRY_COMPARE_WITH_TIMEOUT(counter->text(), QStringLiteral("302"), kMustHappenMs);
    // The limit's own count: a refused text shows its length at once.
    convert(QString(5002, QChar(0x6587)));
    QVERIFY(waitForOutcome(QStringLiteral("超过5000字限制，无法转换")));
    QCOMPARE(counter->text(), QStringLiteral("5002"));
    QTest::mouseClick(window->ui->pushButton_32, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(counter->text(), QStringLiteral("0"), kMustHappenMs);
}

void TestPageSingle::copyAndExportTakeTheRenderedText() {
    service->setReply(kConversion, success("原文", "<p>第一段</p><p><b>第二段</b> &amp; 完</p>"));
    convert(QStringLiteral("原文"));
    QVERIFY(waitForOutcome(QStringLiteral("转换成功")));
    const QString rendered = QStringLiteral("第一段\n第二段 & 完");
    QCOMPARE(window->ui->textEdit_10->toPlainText(), rendered);

    QTest::mouseClick(window->ui->pushButton_62, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), rendered);
    QCOMPARE(toastText(*window), QStringLiteral("复制成功"));
    QCOMPARE(toastStyle(*window), kSuccessStyle);

    exportResult(*window, exports.path(), QStringLiteral("结果"));
    QCOMPARE(toastText(*window), QStringLiteral("导出成功"));
    QCOMPARE(fileBytes(exports.path() + QStringLiteral("/结果.txt")), writtenBytes(rendered));
}

void TestPageSingle::exportDialogsAndFailures_data() {
    QTest::addColumn<QString>("folder"); // relative to a fresh folder; "" cancels
    QTest::addColumn<OptionalText>("name");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<QString>("written"); // the file that then holds the text, if any
    QTest::newRow("a name gets .txt") << "." << OptionalText("a") << "导出成功"
                                      << "a.txt";
    QTest::newRow("a name ending in .txt gets another") << "." << OptionalText("a.txt") << "导出成功"
                                                        << "a.txt.txt";
    QTest::newRow("an empty name writes .txt") << "." << OptionalText("") << "导出成功"
                                               << ".txt";
    QTest::newRow("an existing file is replaced") << "." << OptionalText("old") << "导出成功"
                                                  << "old.txt";
    QTest::newRow("cancelled folder") << "" << OptionalText() << "取消导出"
                                      << "";
    QTest::newRow("cancelled name") << "." << OptionalText() << "取消导出"
                                    << "";
    QTest::newRow("a name reaching outside the folder")
        << "sub" << OptionalText("../old") << "导出失败：文件名不可用"
        << "";
    QTest::newRow("a name Windows reserves") << "." << OptionalText("con") << "导出失败：文件名不可用"
                                             << "";
    QTest::newRow("a folder that does not exist")
        << "missing" << OptionalText("a") << "导出失败：无法写入文件"
        << "";
    QTest::newRow("a name the file system refuses")
        << "." << OptionalText(QString(300, QLatin1Char('n'))) << "导出失败：无法写入文件"
        << "";
}

void TestPageSingle::exportDialogsAndFailures() {
    QFETCH(QString, folder);
    QFETCH(OptionalText, name);
    QFETCH(QString, toast);
    QFETCH(QString, written);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath(QStringLiteral("sub")));
    {
        QFile old(root.path() + QStringLiteral("/old.txt"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    window->ui->textEdit_10->setPlainText(QStringLiteral("导出的文字\n第二行"));
    UiPrompts::presetExistingDirectory(folder.isEmpty() ? QString()
                                                        : root.path() + QLatin1Char('/') + folder);
    if (!folder.isEmpty())
        UiPrompts::presetText(name);
    QTest::mouseClick(window->ui->pushButton_66, Qt::LeftButton);
    QCOMPARE(toastText(*window), toast);
    const bool ok = toast == QStringLiteral("导出成功") || toast == QStringLiteral("取消导出");
    QCOMPARE(toastStyle(*window), ok ? kSuccessStyle : kFailureStyle);
    QCOMPARE(UiPrompts::pendingPresets(), 0); // a cancelled folder asks for no name

    QStringList files = QDir(root.path()).entryList(QDir::Files | QDir::Hidden);
    QStringList expectedFiles{QStringLiteral("old.txt")};
    if (!written.isEmpty() && !expectedFiles.contains(written))
        expectedFiles << written;
    files.sort();
    expectedFiles.sort();
    QCOMPARE(files, expectedFiles);
    QVERIFY(QDir(root.path() + QStringLiteral("/sub")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    for (const QString &file : files) {
        QFile f(root.path() + QLatin1Char('/') + file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(),
                 file == written ? QStringLiteral("导出的文字\n第二行").toUtf8() : QByteArray("old content"));
    }
}

void TestPageSingle::similarityGaugeShowsAndTheNextConversionHidesIt() {
    QVERIFY(window->bar);
    QVERIFY(!window->bar->isVisible());
    QVERIFY(!window->ui->label_16->isVisible());
    service->setReply(kConversion, success("abcd", "bcde"));
    convert(QStringLiteral("abcd"));
    QVERIFY(waitForOutcome(QStringLiteral("转换成功")));
    QVERIFY(!window->bar->isVisible());

    QTest::mouseClick(window->ui->pushButton_63, Qt::LeftButton);
    QVERIFY(window->bar->isVisible());
    QVERIFY(window->ui->label_16->isVisible());
    QCOMPARE(window->bar->value(), 75);
    const QString screens = QStringLiteral(MOXU_BINARY_DIR "/screens");
    QVERIFY(QDir().mkpath(screens));
    QVERIFY(window->grab().save(screens + QStringLiteral("/2_single_similarity.png")));
    // The fields are editable: the check compares what they hold now.
    window->ui->textEdit_10->setPlainText(QStringLiteral("abd"));
    window->ui->textEdit_9->setPlainText(QStringLiteral("abc"));
    QTest::mouseClick(window->ui->pushButton_63, Qt::LeftButton);
    QCOMPARE(window->bar->value(), 66);

    QTest::mouseClick(window->ui->pushButton_64, Qt::LeftButton);
    service->setReply(kConversion, success("x", "y", "又成功"));
    QTest::mouseClick(window->ui->pushButton_15, Qt::LeftButton);
    QVERIFY(waitForOutcome(QStringLiteral("又成功")));
    QVERIFY(!window->bar->isVisible());
    QVERIFY(!window->ui->label_16->isVisible());
}

void TestPageSingle::overlayAnimatesAndWindowRepaintsWhileWaiting() {
    // The reply is held until the overlay has been seen animating, however slow the machine.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    service->setHandler(kConversion, [released](const RecordedRequest &) {
        released.wait_for(kMustHappen);
        return success("原", "新");
    });
    QMovie *movie = window->loading_mask->movie();
    QVERIFY(movie && movie->frameCount() > 1);
    PaintCounter counter;
    window->installEventFilter(&counter);

    convert(QStringLiteral("慢一点"));
    QVERIFY(window->loading_mask->isVisible());
    QVERIFY(!window->ui->pushButton_15->isEnabled());
    const int firstFrame = movie->currentFrameNumber();
    QTRY_VERIFY_WITH_TIMEOUT(movie->currentFrameNumber() != firstFrame, kMustHappenMs);
    counter.paints = 0;
    window->update();
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > 0, kMustHappenMs);
    QVERIFY(window->loading_mask->isVisible()); // still waiting for the reply
    release.set_value();

    QVERIFY(waitForOutcome(QStringLiteral("转换成功")));
    window->removeEventFilter(&counter);
}

MOXU_GUI_TEST_MAIN(TestPageSingle)
#include "tst_page_single.moc"
