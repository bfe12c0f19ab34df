// The detection page clicked through the real window against the fake service:
// a run's requests, rows, colours and score; marking a clicked piece; stop, a start
// while a stopped run finishes, refusals, failures, two runs in one window and the
// hand-over from the single result page.
#include "detect_fixture.h"

#include "../gui/gui_test_main.h"
#include "conversion/single_page_fixture.h"
#include "function/worker.h"
#include "support/thread_end_hold.h"
#include "support/timing.h"

#include <QAbstractTextDocumentLayout>
#include <QHeaderView>
#include <QTextBlock>
#include <QTextCursor>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {
const QColor kGreen(0, 150, 136);
const QColor kOrange(255, 164, 2);
const QColor kRed(255, 0, 0);

QString scoreHtml(const char *colour, const QString &score) {
    return QStringLiteral(
               "<html><head/><body><p><span style=\" font-size:24pt;font-weight:400;color:%1\">%2%</span>"
               "</p></body></html>")
        .arg(QLatin1String(colour), score);
}
const char *kRedStyle = "rgb(255, 0, 0)";

// A word, then a run of letters with no break in it, far wider than any of the inputs.
const QString kUnbrokenRun = QStringLiteral("开头 ") + QString(3000, QLatin1Char('a'));

// Empty when the edit breaks kUnbrokenRun anywhere: the run starts on the first line,
// right after the word, and no line is wider than the viewport. Breaking only between
// words would move the run to a line of its own and then cut it, at a cost that grows
// with the square of its length.
QString notBrokenAnywhere(QTextEdit *edit) {
    const QTextBlock block = edit->document()->firstBlock();
    edit->document()->documentLayout()->blockBoundingRect(block); // lays the block out
    const QTextLayout *layout = block.layout();
    qreal widest = 0;
    for (int i = 0; i < layout->lineCount(); ++i)
        widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
    const int first = layout->lineCount() > 0 ? layout->lineAt(0).textLength() : 0;
    if (block.text() == kUnbrokenRun && first > 3 && widest <= edit->viewport()->width())
        return QString();
    return QStringLiteral("%1: %2 line(s), %3 characters on the first, the widest %4 px in %5 px")
        .arg(edit->objectName())
        .arg(layout->lineCount())
        .arg(first)
        .arg(widest)
        .arg(edit->viewport()->width());
}

// The first and last pixel columns of an image that differ from `background`; (-1, -1)
// when none does.
QPair<int, int> inkColumns(const QImage &image, QColor background) {
    QPair<int, int> ink(-1, -1);
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                    qAbs(c.blue() - background.blue()) >
                24) {
                if (ink.first < 0)
                    ink.first = x;
                ink.second = x;
                break;
            }
        }
    return ink;
}
const char *kOrangeStyle = "rgb(255, 164, 2)";

// Holds the fake service's answer to one request until the test opens it.
class Gate {
public:
    void open() {
        {
            std::lock_guard<std::mutex> guard(lock);
            opened = true;
        }
        wake.notify_all();
    }
    void waitOpen() {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait_for(guard, std::chrono::milliseconds(kMustHappenMs), [this] { return opened; });
    }

private:
    std::mutex lock;
    std::condition_variable wake;
    bool opened = false;
};

// What `probe` says each time the button turns enabled.
class EnableRecorder : public QObject {
public:
    QList<int> seen;
    EnableRecorder(QWidget *button, std::function<int()> probe) : button(button), probe(std::move(probe)) {
        button->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == button && event->type() == QEvent::EnabledChange && button->isEnabled())
            seen << probe();
        return false;
    }

private:
    QWidget *button;
    std::function<int()> probe;
};
} // namespace

class TestPageDetect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void runFillsRowsByIdWithColoursAndScore();
    void markingShowsThePieceAndKeepsThePlainText();
    void stopLetsThePieceInFlightFinish();
    void startAfterStopWaitsForTheOldRun();
    void stopDropsAStartThatIsStillWaiting();
    void refusedBeforeAnyRequest_data();
    void refusedBeforeAnyRequest();
    void failedRunTellsTheUserAndKeepsItsRows();
    void resultWithoutKeywordUpdatesTheScoreOnly();
    void pieceWithAStrayIdCountsInTheScoreWithoutARow();
    void pieceRepliesWithCodeZeroOr400DoNotEndTheRun();
    void secondRunCutsTheTableToItsFirstRow();
    void twoRunsInOneWindow_data();
    void twoRunsInOneWindow();
    void handOverFromTheResultPageAndClear();
    void theWholeScoreShows();
    void theScoreLabelIsFittedForEveryFigure();
    void anUnbrokenRunWrapsInEveryLargeInput();

private:
    std::unique_ptr<FakeService> service;
    std::shared_ptr<ServiceSession> session; // as a login would leave it; the fake sets no cookies
    std::unique_ptr<Myui> window;
    Gate *gate = nullptr; // opened in cleanup too, so no handler outlives a test

    void detect(const QString &text);
    bool waitForToast(const QString &text) {
        return QTest::qWaitFor([&] { return toastText(*window) == text; }, kMustHappenMs);
    }
    QString cell(int row, int column) const {
        const QTableWidgetItem *item = window->ui->tableWidget_2->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    QColor cellColour(int row) const {
        const QTableWidgetItem *item = window->ui->tableWidget_2->item(row, 1);
        return item ? item->foreground().color() : QColor();
    }
    // A piece's reply carrying `score` as the whole text's figure.
    void showScore(double score) {
        window->jiance_sig(ResultMap{{"code", 200},
                                     {"ycl", 90},
                                     {"id", 0},
                                     {"keyword", "一"},
                                     {"ycl_jg", "少量重复"},
                                     {"ycd", score}});
    }
    void clickRow(int row) {
        QTableWidget *table = window->ui->tableWidget_2;
        const QRect rect = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    }
};

void TestPageDetect::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    service->setReply("/guiapi/gui_update",
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
    session = std::make_shared<ServiceSession>(service->settings());
}

void TestPageDetect::init() {
    service->useAsService();
    service->clearRequests();
    servePieces(*service, [](const QString &piece, int id) { return rated(piece, id, "90"); });
    QFile::remove(errorLogPath());
    window = std::make_unique<Myui>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), kMustHappenMs));
    // The window asks for the newest version as it starts; only the detection traffic counts here.
    QTRY_COMPARE_WITH_TIMEOUT(service->requestsTo("/guiapi/gui_update").size(), 1, kMustHappenMs);
    service->clearRequests();
    window->ycdjc();
    window->session = session;
}

void TestPageDetect::cleanup() {
    if (gate)
        gate->open();
    // A worker still running would write into the next test's log.
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    window.reset();
    delete gate;
    gate = nullptr;
}

void TestPageDetect::detect(const QString &text) {
    window->ui->textEdit_5->setPlainText(text);
    QTest::mouseClick(window->ui->pushButton_19, Qt::LeftButton);
}

void TestPageDetect::runFillsRowsByIdWithColoursAndScore() {
    const QByteArray ycl[] = {"80", "", "69.9", "54.99"};
    servePieces(*service, [&ycl](const QString &piece, int id) {
        return id == 1 ? FakeReply::text("down", "text/plain", 500) : rated(piece, id, ycl[id]);
    });
    window->ui->radioButton_10->setChecked(true);
    detect(QStringLiteral("甲，乙。丙!丁"));
    QVERIFY(!window->ui->pushButton_19->isEnabled());
    QVERIFY(waitForToast(QStringLiteral("原创检测完成")));
    QCOMPARE(toastStyle(*window), kSuccessStyle);
    QTRY_VERIFY_WITH_TIMEOUT(window->ui->pushButton_19->isEnabled(), kMustHappenMs);

    const QList<RecordedRequest> sent = service->requests();
    QCOMPARE(sent.size(), 5);
    const QByteArray bodies[] = {"data=%E7%94%B2&id=0", "data=%E4%B9%99&id=1", "data=%E4%B8%99&id=2",
                                 "data=%E4%B8%81&id=3"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(sent.at(i).body, bodies[i]);
    QCOMPARE(sent.at(4).path, QByteArray("/function/ycdjckc"));

    QTableWidget *table = window->ui->tableWidget_2;
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(table->columnWidth(0), 770);
    QCOMPARE(table->columnWidth(1), 100);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("内容"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("结果"));
    QCOMPARE(cell(0, 0), QStringLiteral("甲"));
    QCOMPARE(cell(0, 1), QStringLiteral("少量重复"));
    QCOMPARE(cellColour(0), kGreen);
    // The skipped piece leaves its row empty.
    QVERIFY(!table->item(1, 0) && !table->item(1, 1));
    QCOMPARE(cell(2, 1), QStringLiteral("中等重复"));
    QCOMPARE(cellColour(2), kOrange);
    QCOMPARE(cell(3, 0), QStringLiteral("丁"));
    QCOMPARE(cell(3, 1), QStringLiteral("严重重复"));
    QCOMPARE(cellColour(3), kRed);
    QCOMPARE(window->ui->label_23->text(), QStringLiteral("整篇原创评分："));
    // (80 + 69 + 54) / 4 = 50.75
    QCOMPARE(window->ui->label_27->text(), scoreHtml(kRedStyle, QStringLiteral("50.75")));

    const QString screens = QStringLiteral(MOXU_BINARY_DIR "/screens");
    QVERIFY(QDir().mkpath(screens));
    QVERIFY(window->grab().save(screens + QStringLiteral("/3_detect_run.png")));
}

void TestPageDetect::markingShowsThePieceAndKeepsThePlainText() {
    // The clicked row's piece also stands earlier in the text: the first place is marked.
    const QString text = QStringLiteral("前<b>&x甲，甲  乙\n，<b>&x，，尾");
    window->ui->radioButton_10->setChecked(true);
    detect(text);
    QVERIFY(waitForToast(QStringLiteral("原创检测完成")));
    QCOMPARE(cell(2, 0), QStringLiteral("<b>&x"));

    clickRow(2);
    QTextEdit *edit = window->ui->textEdit_5;
    QCOMPARE(edit->toPlainText(), text);
    const QString screens = QStringLiteral(MOXU_BINARY_DIR "/screens");
    QVERIFY(QDir().mkpath(screens));
    QVERIFY(window->grab().save(screens + QStringLiteral("/3_detect_marked.png")));
    const int at = int(text.indexOf(QStringLiteral("<b>&x")));
    QCOMPARE(at, 1);
    QTextCursor cursor(edit->document());
    const auto formatAt = [&](int position) {
        cursor.setPosition(position + 1); // the format of the character before the cursor
        return cursor.charFormat();
    };
    for (int i = at; i < at + 5; ++i) {
        QCOMPARE(formatAt(i).foreground().color(), QColor(0xaa, 0x00, 0x00));
        QCOMPARE(formatAt(i).fontPointSize(), 11.0);
    }
    QVERIFY(formatAt(0).foreground().color() != QColor(0xaa, 0x00, 0x00));
    QVERIFY(formatAt(at + 5).foreground().color() != QColor(0xaa, 0x00, 0x00));
    QVERIFY(formatAt(0).fontFamily().contains(QStringLiteral("SimSun")) ||
            edit->document()->defaultFont().family() == QStringLiteral("SimSun") ||
            edit->toHtml().contains(QStringLiteral("SimSun")));

    // The row of the empty piece re-renders the text with nothing marked.
    QCOMPARE(cell(3, 0), QString());
    clickRow(3);
    QCOMPARE(edit->toPlainText(), text);
    for (int i = 0; i < text.size(); ++i)
        QVERIFY(formatAt(i).foreground().color() != QColor(0xaa, 0x00, 0x00));

    // A piece no longer in the text, and a row without items, change nothing.
    edit->setPlainText(QStringLiteral("别的文字"));
    const QString before = edit->toHtml();
    clickRow(0);
    QCOMPARE(edit->toHtml(), before);
    window->ui->tableWidget_2->setRowCount(6);
    clickRow(5);
    QCOMPARE(edit->toHtml(), before);
}

void TestPageDetect::stopLetsThePieceInFlightFinish() {
    gate = new Gate;
    servePieces(*service, [this](const QString &piece, int id) {
        if (id == 1)
            gate->waitOpen();
        return rated(piece, id, id == 0 ? "90" : "80");
    });
    window->ui->spinBox->setValue(1);
    detect(QStringLiteral("零一二三四五六七八九"));
    QTRY_COMPARE_WITH_TIMEOUT(service->requestsTo(kPiecePath).size(), 2, kMustHappenMs);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 0), QStringLiteral("零"), kMustHappenMs);

    QTest::mouseClick(window->ui->pushButton_21, Qt::LeftButton);
    QVERIFY(window->ui->pushButton_19->isEnabled());
    gate->open();
    QVERIFY(waitForToast(QStringLiteral("原创检测完成")));
    // Ten pieces and eleven in the split (the empty rest): 170 / 11.
    QCOMPARE(cell(1, 0), QStringLiteral("一"));
    QCOMPARE(window->ui->tableWidget_2->rowCount(), 2);
    QCOMPARE(window->ui->label_27->text(), scoreHtml(kRedStyle, QStringLiteral("15.45")));
    QCOMPARE(service->requestsTo(kPiecePath).size(), 2);
    QCOMPARE(service->requestsTo(kEndPath).size(), 1);
    QVERIFY(window->ui->pushButton_19->isEnabled());
}

void TestPageDetect::startAfterStopWaitsForTheOldRun() {
    gate = new Gate;
    servePieces(*service, [this](const QString &piece, int id) {
        if (piece == QStringLiteral("旧二"))
            gate->waitOpen();
        return rated(piece, id, piece.startsWith(QStringLiteral("旧")) ? "90" : "60");
    });
    window->ui->radioButton_10->setChecked(true);
    detect(QStringLiteral("旧一，旧二，旧三"));
    QTRY_COMPARE_WITH_TIMEOUT(service->requestsTo(kPiecePath).size(), 2, kMustHappenMs);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, 0), QStringLiteral("旧一"), kMustHappenMs);
    QTest::mouseClick(window->ui->pushButton_21, Qt::LeftButton);
    detect(QStringLiteral("新一，新二"));
    QVERIFY(!window->ui->pushButton_19->isEnabled());
    // Nothing of the new run goes out while the old one still waits for its reply.
    QTest::qWait(200);
    QCOMPARE(service->requestCount(), 2);

    gate->open();
    QTRY_COMPARE_WITH_TIMEOUT(service->requestsTo(kEndPath).size(), 2, kMustHappenMs);
    QVERIFY(waitForToast(QStringLiteral("原创检测完成")));
    QTRY_VERIFY_WITH_TIMEOUT(window->ui->pushButton_19->isEnabled(), kMustHappenMs);
    QStringList order;
    for (const RecordedRequest &request : service->requests())
        order << QString::fromLatin1(request.path + " " + request.body);
    QCOMPARE(order, (QStringList{"/function/ycdjcapi data=%E6%97%A7%E4%B8%80&id=0",
                                 "/function/ycdjcapi data=%E6%97%A7%E4%BA%8C&id=1", "/function/ycdjckc ",
                                 "/function/ycdjcapi data=%E6%96%B0%E4%B8%80&id=0",
                                 "/function/ycdjcapi data=%E6%96%B0%E4%BA%8C&id=1", "/function/ycdjckc "}));
    QTableWidget *table = window->ui->tableWidget_2;
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(cell(0, 0), QStringLiteral("新一"));
    QCOMPARE(cell(1, 0), QStringLiteral("新二"));
    QCOMPARE(window->ui->label_27->text(), scoreHtml(kOrangeStyle, QStringLiteral("60.0")));
}

void TestPageDetect::stopDropsAStartThatIsStillWaiting() {
    gate = new Gate;
    servePieces(*service, [this](const QString &piece, int id) {
        if (id == 0)
            gate->waitOpen();
        return rated(piece, id, "90");
    });
    window->ui->radioButton_10->setChecked(true);
    detect(QStringLiteral("旧"));
    QTRY_COMPARE_WITH_TIMEOUT(service->requestCount(), 1, kMustHappenMs);
    QTest::mouseClick(window->ui->pushButton_21, Qt::LeftButton);
    detect(QStringLiteral("新"));
    QTest::mouseClick(window->ui->pushButton_21, Qt::LeftButton);
    QVERIFY(window->ui->pushButton_19->isEnabled());
    gate->open();
    QVERIFY(waitForToast(QStringLiteral("原创检测完成")));
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    QCOMPARE(service->requestsTo(kPiecePath).size(), 1);
    QCOMPARE(service->requestsTo(kEndPath).size(), 1);
    QCOMPARE(cell(0, 0), QStringLiteral("旧"));
}

void TestPageDetect::refusedBeforeAnyRequest_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("toast");
    QTest::newRow("empty text") << "" << 22 << true << "内容为空,请输入文字";
    QTest::newRow("width 0") << "一段文字" << 0 << true << "拆分字数不能为0";
    QTest::newRow("nobody logged in") << "一段文字" << 22 << false << "请登陆后使用";
}

void TestPageDetect::refusedBeforeAnyRequest() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(bool, loggedIn);
    QFETCH(QString, toast);
    if (!loggedIn)
        window->session.reset();
    window->ui->spinBox->setValue(width);
    detect(text);
    QVERIFY(waitForToast(toast));
    QCOMPARE(toastStyle(*window), kFailureStyle);
    QTRY_VERIFY_WITH_TIMEOUT(window->ui->pushButton_19->isEnabled(), kMustHappenMs);
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    QCOMPARE(service->requestCount(), 0);
    QCOMPARE(window->ui->tableWidget_2->rowCount(), 0);
}

void TestPageDetect::failedRunTellsTheUserAndKeepsItsRows() {
    servePieces(*service, [](const QString &piece, int id) {
        return id == 1 ? FakeReply::text("<html>oops</html>", "text/html") : rated(piece, id, "90");
    });
    window->ui->radioButton_10->setChecked(true);
    detect(QStringLiteral("一，二，三"));
    QVERIFY(waitForToast(QStringLiteral("原创检测失败")));
    QCOMPARE(toastStyle(*window), kFailureStyle);
    QVERIFY(window->ui->pushButton_19->isEnabled());
    QCOMPARE(cell(0, 0), QStringLiteral("一"));
    QCOMPARE(service->requestsTo(kPiecePath).size(), 2);
    QCOMPARE(service->requestsTo(kEndPath).size(), 0);
    QString why;
    QVERIFY2(logHoldsOne(LogRecord::Handler, &why), qPrintable(why));
}

void TestPageDetect::resultWithoutKeywordUpdatesTheScoreOnly() {
    servePieces(*service, [](const QString &piece, int id) {
        return id == 0 ? FakeReply::json(R"({"code": 200, "ycl": 90, "id": 0})") : rated(piece, id, "70");
    });
    window->ui->radioButton_10->setChecked(true);
    detect(QStringLiteral("一，二"));
    QVERIFY(waitForToast(QStringLiteral("原创检测完成")));
    QTableWidget *table = window->ui->tableWidget_2;
    QCOMPARE(table->rowCount(), 2);
    QVERIFY(!table->item(0, 0));
    QCOMPARE(cell(1, 0), QStringLiteral("二"));
    QCOMPARE(window->ui->label_27->text(),
             scoreHtml("rgb(0, 150,136)", QStringLiteral("80.0"))); // (90 + 70) / 2
    QString why;
    QVERIFY2(logHoldsOne(LogRecord::Handler, &why), qPrintable(why));
}

void TestPageDetect::pieceWithAStrayIdCountsInTheScoreWithoutARow() {
    servePieces(*service, [](const QString &piece, int id) {
        return id == 1 ? FakeReply::json(R"({"code": 200, "ycl": 90, "id": "x", "keyword": "b"})")
                       : rated(piece, id, "90");
    });
    window->ui->radioButton_10->setChecked(true);
    detect(QStringLiteral("a,b,c"));
    QVERIFY(waitForToast(QStringLiteral("原创检测完成")));
    QCOMPARE(window->ui->label_27->text(), scoreHtml("rgb(0, 150,136)", QStringLiteral("90.0")));
    QTableWidget *table = window->ui->tableWidget_2;
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(cell(0, 0), QStringLiteral("a"));
    QVERIFY(!table->item(1, 0) && !table->item(1, 1));
    QCOMPARE(cell(2, 0), QStringLiteral("c"));
    QString why;
    QVERIFY2(logHoldsOne(LogRecord::Worker, &why), qPrintable(why));
}

void TestPageDetect::pieceRepliesWithCodeZeroOr400DoNotEndTheRun() {
    gate = new Gate;
    servePieces(*service, [this](const QString &piece, int id) {
        if (id == 2)
            gate->waitOpen();
        const QByteArray codes[] = {"0", "400", "200"};
        return FakeReply::json("{\"code\": " + codes[id] + ", \"ycl\": 90, \"id\": " +
                               QByteArray::number(id) + ", \"keyword\": \"" + piece.toUtf8() + "\"}");
    });
    window->ui->radioButton_10->setChecked(true);
    detect(QStringLiteral("a,b,c"));
    // The replies of pieces 0 and 1 have been handled once piece 2 is asked for.
    QTRY_COMPARE_WITH_TIMEOUT(service->requestsTo(kPiecePath).size(), 3, kMustHappenMs);
    QTest::qWait(100);
    QVERIFY(!window->msg_d);
    QVERIFY(!window->ui->pushButton_19->isEnabled());
    gate->open();
    QVERIFY(waitForToast(QStringLiteral("原创检测完成")));
    QCOMPARE(toastStyle(*window), kSuccessStyle);
    // Only code 200 is shown; the two other pieces leave their rows empty.
    QCOMPARE(window->ui->tableWidget_2->rowCount(), 3);
    QVERIFY(!window->ui->tableWidget_2->item(0, 0));
    QVERIFY(!window->ui->tableWidget_2->item(1, 0));
    QCOMPARE(cell(2, 0), QStringLiteral("c"));
    QCOMPARE(window->ui->label_27->text(), scoreHtml("rgb(0, 150,136)", QStringLiteral("90.0")));
}

void TestPageDetect::secondRunCutsTheTableToItsFirstRow() {
    window->ui->radioButton_10->setChecked(true);
    detect(QStringLiteral("一，二，三，四"));
    QVERIFY(waitForToast(QStringLiteral("原创检测完成")));
    QCOMPARE(window->ui->tableWidget_2->rowCount(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(window->ui->pushButton_19->isEnabled(), kMustHappenMs);
    detect(QStringLiteral("五"));
    QTRY_COMPARE_WITH_TIMEOUT(service->requestsTo(kEndPath).size(), 2, kMustHappenMs);
    QTRY_VERIFY_WITH_TIMEOUT(window->ui->pushButton_19->isEnabled(), kMustHappenMs);
    QCOMPARE(window->ui->tableWidget_2->rowCount(), 1);
    QCOMPARE(cell(0, 0), QStringLiteral("五"));
}

void TestPageDetect::twoRunsInOneWindow_data() {
    QTest::addColumn<bool>("firstFails");
    QTest::addColumn<bool>("secondFails");
    QTest::addColumn<bool>("queued"); // the second start is clicked after a stop, while the first ends
    QTest::newRow("good, then failed") << false << true << false;
    QTest::newRow("failed, then good") << true << false << false;
    QTest::newRow("good, then a good one queued") << false << false << true;
    QTest::newRow("failed, then a good one queued") << true << false << true;
    QTest::newRow("good, then a failed one queued") << false << true << true;
}

void TestPageDetect::twoRunsInOneWindow() {
    QFETCH(bool, firstFails);
    QFETCH(bool, secondFails);
    QFETCH(bool, queued);
    gate = new Gate;
    if (!queued)
        gate->open();
    // A piece ending in 坏 gets a body that is not JSON: its run ends through the failure handler.
    servePieces(*service, [this](const QString &piece, int id) {
        if (piece.startsWith(QStringLiteral("旧")) && id == 0)
            gate->waitOpen();
        return piece.endsWith(QStringLiteral("坏")) ? FakeReply::text("<html>oops</html>", "text/html")
                                                    : rated(piece, id, "90");
    });
    const QString firstToast = firstFails ? QStringLiteral("原创检测失败") : QStringLiteral("原创检测完成");
    const QString secondToast = secondFails ? QStringLiteral("原创检测失败") : QStringLiteral("原创检测完成");
    window->ui->radioButton_10->setChecked(true);
    QPushButton *startButton = window->ui->pushButton_19;
    const QString first = firstFails ? QStringLiteral("旧坏，旧二") : QStringLiteral("旧一，旧二");
    if (queued) {
        detect(first);
        QTRY_COMPARE_WITH_TIMEOUT(service->requestCount(), 1, kMustHappenMs);
        QTest::mouseClick(window->ui->pushButton_21, Qt::LeftButton);
        QVERIFY(startButton->isEnabled());
    } else {
        ThreadEndHold hold("BackendThread_jiance");
        detect(first);
        // A good run's end map is shown before its thread is let go.
        if (!firstFails)
            QVERIFY(waitForToast(firstToast));
        QTRY_COMPARE_WITH_TIMEOUT(hold.held(), 1, kMustHappenMs);
        // Its results are in, its thread is not done: the button waits for the thread.
        QVERIFY(!startButton->isEnabled());
        hold.release();
        QTRY_VERIFY_WITH_TIMEOUT(startButton->isEnabled(), kMustHappenMs);
        QCOMPARE(toastText(*window), firstToast);
    }

    EnableRecorder enables(startButton, [this] { return service->requestCount(); });
    detect(secondFails ? QStringLiteral("新坏，新二") : QStringLiteral("新一，新二"));
    QVERIFY(!startButton->isEnabled());
    gate->open();
    QTRY_VERIFY_WITH_TIMEOUT(startButton->isEnabled() && runningWorkerCount() == 0, kMustHappenMs);
    QCOMPARE(toastText(*window), secondToast);
    QCOMPARE(toastStyle(*window), secondFails ? kFailureStyle : kSuccessStyle);
    // The button came back once, after the second run had sent all it sends.
    const int firstRequests = queued ? (firstFails ? 1 : 2) : (firstFails ? 1 : 3);
    const int secondRequests = secondFails ? 1 : 3;
    QCOMPARE(service->requestCount(), firstRequests + secondRequests);
    QCOMPARE(enables.seen, QList<int>{firstRequests + secondRequests});
    if (!secondFails) {
        QCOMPARE(cell(0, 0), QStringLiteral("新一"));
        QCOMPARE(cell(1, 0), QStringLiteral("新二"));
    }
}

void TestPageDetect::handOverFromTheResultPageAndClear() {
    window->danpian();
    window->ui->stackedWidget_3->setCurrentIndex(1);
    window->ui->textEdit_10->setPlainText(QStringLiteral("改写后的文章，第二句"));
    QTest::mouseClick(window->ui->pushButton_65, Qt::LeftButton);
    QCOMPARE(window->ui->stackedWidget->currentIndex(), 3);
    QVERIFY(window->ui->label_biaoti->text().contains(QStringLiteral("原创度检测")));
    QCOMPARE(window->ui->textEdit_5->toPlainText(), QStringLiteral("改写后的文章，第二句"));
    QCOMPARE(service->requestCount(), 0);

    window->ui->tableWidget_2->setRowCount(3);
    QTest::mouseClick(window->ui->pushButton_20, Qt::LeftButton);
    QVERIFY(window->ui->textEdit_5->toPlainText().isEmpty());
    QCOMPARE(window->ui->tableWidget_2->rowCount(), 3);
}

void TestPageDetect::theWholeScoreShows() {
    // (6 * 70 + 60) / 7 = 68.57, and then the widest a score can be.
    servePieces(*service,
                [](const QString &piece, int id) { return rated(piece, id, id < 6 ? "70" : "60"); });
    window->ui->radioButton_10->setChecked(true);
    detect(QStringLiteral("一，二，三，四，五，六，七"));
    QVERIFY(waitForToast(QStringLiteral("原创检测完成")));
    QLabel *label = window->ui->label_27;
    QCOMPARE(label->text(), scoreHtml(kOrangeStyle, QStringLiteral("68.57")));
    const QString screens = QStringLiteral(MOXU_BINARY_DIR "/screens");
    QVERIFY(QDir().mkpath(screens));
    QVERIFY(window->grab().save(screens + QStringLiteral("/3_detect_score.png")));

    const QColor panel(249, 245, 245);
    for (const double score : {68.57, 100.0}) {
        showScore(score);
        // The figure drawn by a label with room to spare, beside what the window shows.
        QLabel free;
        free.setFont(label->font());
        free.setText(label->text());
        free.resize(free.sizeHint() + QSize(40, 0));
        QImage alone(free.size(), QImage::Format_RGB32);
        alone.fill(panel);
        free.render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
        const QPair<int, int> whole = inkColumns(alone, panel);
        // Only the rows of the label that no other widget of the panel covers.
        QRect own = label->geometry();
        for (const QWidget *other :
             label->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (other != label && other->isVisible() && other->geometry().intersects(own))
                own.setBottom(std::min(own.bottom(), other->geometry().top() - 1));
        const QRect shownRect(label->parentWidget()->mapTo(window.get(), own.topLeft()), own.size());
        const QPair<int, int> shown = inkColumns(window->grab(shownRect).toImage(), panel);
        const QByteArray what = QByteArray::number(score) + ": shown " + QByteArray::number(shown.first) +
                                ".." + QByteArray::number(shown.second) + " of " +
                                QByteArray::number(label->width()) + ", whole " +
                                QByteArray::number(whole.first) + ".." + QByteArray::number(whole.second);
        QVERIFY2(whole.first >= 0 && shown.first >= 0, what.constData());
        QVERIFY2(qAbs((shown.second - shown.first) - (whole.second - whole.first)) <= 1, what.constData());
        QVERIFY2(shown.second < label->width() - 1, what.constData());
        // Its left edge stays, and it stays inside the window.
        QCOMPARE(label->x(), 850);
        QVERIFY(label->mapTo(window.get(), QPoint(label->width(), 0)).x() <= window->width());
    }
}

void TestPageDetect::theScoreLabelIsFittedForEveryFigure() {
    QLabel *label = window->ui->label_27;
    const QRect formPlace = label->geometry();
    const auto fits = [label] {
        return QByteArray::number(label->sizeHint().width()) + " in " + QByteArray::number(label->width());
    };
    // Narrow and wide figures in turn: a narrower one needs no new fitting.
    for (const double score : {5.0, 68.57, 9.5, 100.0, 0.25}) {
        showScore(score);
        QVERIFY2(label->width() >= label->sizeHint().width(), (QByteArray::number(score) + ": " + fits()));
    }
    // Put back where the form has it: a figure that fitted before is fitted again.
    label->setGeometry(formPlace);
    showScore(68.57);
    QVERIFY2(label->width() >= label->sizeHint().width(), fits().constData());
}

void TestPageDetect::anUnbrokenRunWrapsInEveryLargeInput() {
    const QString run = kUnbrokenRun;
    // Detection: as typed or dropped, and again once a clicked row has re-rendered it.
    window->ui->radioButton_10->setChecked(true);
    detect(run);
    QVERIFY(waitForToast(QStringLiteral("原创检测完成")));
    QString problem = notBrokenAnywhere(window->ui->textEdit_5);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    clickRow(0);
    QVERIFY(window->ui->textEdit_5->toHtml().contains(QLatin1String("#aa0000")));
    problem = notBrokenAnywhere(window->ui->textEdit_5);
    QVERIFY2(problem.isEmpty(), qPrintable("marked: " + problem));
    // Ordinary text put in its place breaks between words again.
    const QString words = QStringLiteral("ordinary words of text ").repeated(100);
    window->ui->textEdit_5->setPlainText(words);
    const QTextBlock block = window->ui->textEdit_5->document()->firstBlock();
    window->ui->textEdit_5->document()->documentLayout()->blockBoundingRect(block);
    QVERIFY(block.layout()->lineCount() > 1);
    for (int i = 0; i + 1 < block.layout()->lineCount(); ++i) {
        const QTextLine line = block.layout()->lineAt(i);
        QVERIFY2(words.at(line.textStart() + line.textLength() - 1) == QLatin1Char(' '),
                 qPrintable(words.mid(line.textStart(), line.textLength())));
    }

    // The single page: the input, and both result fields as a conversion fills them.
    window->danpian();
    window->ui->textEdit->setPlainText(run);
    problem = notBrokenAnywhere(window->ui->textEdit);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    window->zhuanhuan_sig(
        ResultMap{{"code", 200},
                  {"msg", "转换成功"},
                  {"data", {{"y_content", run.toStdString()}, {"n_content", run.toStdString()}}}});
    QCOMPARE(window->ui->stackedWidget_3->currentIndex(), 1);
    for (QTextEdit *edit : {window->ui->textEdit_9, window->ui->textEdit_10}) {
        problem = notBrokenAnywhere(edit);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
}

MOXU_GUI_TEST_MAIN(TestPageDetect)
#include "tst_page_detect.moc"
