// "标出相同内容" on the single result page, clicked through the real window
// against the fake service: which runs are marked in both fields, when the
// marks come and go, and that the texts themselves never change.
#include "../conversion/single_page_fixture.h"
#include "../gui/gui_test_main.h"

#include "Lib/WaterRippleProgressBar.h"
#include "function/worker.h"
#include "maingui/same_marks.h"
#include "support/fake_service.h"
#include "support/timing.h"

#include <QCheckBox>
#include <QClipboard>

namespace {
const char *kConversion = "/function/yjwycapi";

// The common runs: 今天天气 and 我们一起去公园; 吧。 is too short to mark. The
// rewrite comes as markup, in two paragraphs with a surrogate pair before the
// second run, so document positions differ from code-point indices.
const QByteArray kSource = "今天天气很好，我们一起去公园散步吧。";
const QByteArray kRewriteMarkup = "<p>今天天气不错😀</p><p>我们一起去公园走走吧。</p>";
const QString kRewritePlain = QStringLiteral("今天天气不错😀\n我们一起去公园走走吧。");
const QStringList kMarkedRuns = {QStringLiteral("今天天气"), QStringLiteral("我们一起去公园")};

FakeReply success(const QByteArray &source, const QByteArray &rewrite, const std::string &msg) {
    const ResultMap map = {
        {"code", 200},
        {"msg", msg},
        {"data", {{"y_content", source.toStdString()}, {"n_content", rewrite.toStdString()}}}};
    return FakeReply::json(QByteArray::fromStdString(map.dump()));
}

// The marked ranges of a field, read back from its own document.
QStringList markedTexts(QTextEdit *edit) {
    QStringList texts;
    const QString plain = edit->document()->toPlainText();
    for (const QTextEdit::ExtraSelection &selection : edit->extraSelections()) {
        if (selection.cursor.document() != edit->document())
            return {QStringLiteral("<mark on another document>")};
        const int start = selection.cursor.selectionStart();
        texts << plain.mid(start, selection.cursor.selectionEnd() - start);
    }
    return texts;
}
} // namespace

class TestSameMarks : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void boxSitsInFreeSpaceUnticked();
    void checkMarksTheCommonRunsInBothFields();
    void marksLeaveTheTextsAsTheyWere();
    void marksComeAndGoWithTheBoxAndConversions();
    void anEditToEitherFieldTakesTheMarksAway_data();
    void anEditToEitherFieldTakesTheMarksAway();

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<Myui> window;

    int conversions = 0;
    bool convert();
    void check() { QTest::mouseClick(window->ui->pushButton_63, Qt::LeftButton); }
};

void TestSameMarks::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    service->setReply("/guiapi/gui_update",
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
}

void TestSameMarks::init() {
    service->useAsService();
    UiPrompts::clearPresets();
    window = openSinglePage();
    QVERIFY(window);
    QVERIFY(convert());
}

void TestSameMarks::cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    window.reset();
}

// Each conversion answers with its own message, so that its toast tells it has arrived.
bool TestSameMarks::convert() {
    const QString msg = QStringLiteral("转换成功%1").arg(++conversions);
    service->setReply(kConversion, success(kSource, kRewriteMarkup, msg.toStdString()));
    window->ui->stackedWidget_3->setCurrentIndex(0);
    window->ui->textEdit->setPlainText(QStringLiteral("原文"));
    QTest::mouseClick(window->ui->pushButton_15, Qt::LeftButton);
    return QTest::qWaitFor([&] { return toastText(*window) == msg; }, kMustHappenMs) &&
           window->ui->stackedWidget_3->currentIndex() == 1 && !window->loading_mask->isVisible();
}

void TestSameMarks::boxSitsInFreeSpaceUnticked() {
    QCheckBox *box = window->checkBox_marks;
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("标出相同内容"));
    QVERIFY(!box->isChecked());
    QVERIFY(box->isVisible());
    QCOMPARE(box->parentWidget(), window->ui->page_5);
    // Clear of every widget the page had before, and inside the page.
    QVERIFY(window->ui->page_5->rect().contains(box->geometry()));
    for (QWidget *other : window->ui->page_5->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (other != box)
            QVERIFY2(!other->geometry().intersects(box->geometry()), qPrintable(other->objectName()));
    // Unticked, a check only sets the gauge, as before.
    check();
    QCOMPARE(window->bar->value(), 70);
    QVERIFY(window->ui->textEdit_9->extraSelections().isEmpty());
    QVERIFY(window->ui->textEdit_10->extraSelections().isEmpty());
}

void TestSameMarks::checkMarksTheCommonRunsInBothFields() {
    QCOMPARE(window->ui->textEdit_10->toPlainText(), kRewritePlain);
    window->checkBox_marks->setChecked(true);
    QVERIFY2(window->ui->textEdit_9->extraSelections().isEmpty(), "marked before any check");
    check();
    QCOMPARE(window->bar->value(), 70);
    QCOMPARE(markedTexts(window->ui->textEdit_9), kMarkedRuns);
    QCOMPARE(markedTexts(window->ui->textEdit_10), kMarkedRuns);
    for (QTextEdit *edit : {window->ui->textEdit_9, window->ui->textEdit_10})
        for (const QTextEdit::ExtraSelection &selection : edit->extraSelections())
            QCOMPARE(selection.format.background().color(), kSameBackground);

    // The fields are editable: a second check marks what they hold now.
    window->ui->textEdit_9->setPlainText(QStringLiteral("前言。我们一起去公园"));
    check();
    QCOMPARE(markedTexts(window->ui->textEdit_9), QStringList{QStringLiteral("我们一起去公园")});
    QCOMPARE(markedTexts(window->ui->textEdit_10), QStringList{QStringLiteral("我们一起去公园")});

    const QString screens = QStringLiteral(MOXU_BINARY_DIR "/screens");
    QVERIFY(QDir().mkpath(screens));
    QVERIFY(window->grab().save(screens + QStringLiteral("/2_single_same_marks.png")));
}

void TestSameMarks::marksLeaveTheTextsAsTheyWere() {
    QTextDocument *source = window->ui->textEdit_9->document();
    QTextDocument *rewrite = window->ui->textEdit_10->document();
    const QString sourceHtml = source->toHtml(), rewriteHtml = rewrite->toHtml();
    window->checkBox_marks->setChecked(true);
    check();
    QVERIFY(!window->ui->textEdit_10->extraSelections().isEmpty());
    QCOMPARE(source->toHtml(), sourceHtml);
    QCOMPARE(rewrite->toHtml(), rewriteHtml);
    QVERIFY(!source->isUndoAvailable() && !rewrite->isUndoAvailable());

    QApplication::clipboard()->clear();
    QTest::mouseClick(window->ui->pushButton_62, Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), kRewritePlain);

    // What the user types next has no mark colour of its own.
    QTextCursor cursor(rewrite);
    cursor.setPosition(2);
    cursor.insertText(QStringLiteral("新"));
    QVERIFY(!cursor.charFormat().hasProperty(QTextFormat::BackgroundBrush));
}

void TestSameMarks::marksComeAndGoWithTheBoxAndConversions() {
    QTextEdit *source = window->ui->textEdit_9;
    QTextEdit *rewrite = window->ui->textEdit_10;
    check();
    QVERIFY(rewrite->extraSelections().isEmpty());
    // Ticked after a check: marked at once.
    window->checkBox_marks->setChecked(true);
    QCOMPARE(markedTexts(source), kMarkedRuns);
    QCOMPARE(markedTexts(rewrite), kMarkedRuns);
    window->checkBox_marks->setChecked(false);
    QVERIFY(source->extraSelections().isEmpty() && rewrite->extraSelections().isEmpty());
    window->checkBox_marks->setChecked(true);
    QCOMPARE(markedTexts(rewrite), kMarkedRuns);

    // A new conversion takes the marks away; the box stays ticked for the next check.
    QVERIFY(convert());
    QVERIFY(window->checkBox_marks->isChecked());
    QVERIFY(source->extraSelections().isEmpty() && rewrite->extraSelections().isEmpty());
    // Ticking again before the next check has nothing to mark yet.
    window->checkBox_marks->setChecked(false);
    window->checkBox_marks->setChecked(true);
    QVERIFY(rewrite->extraSelections().isEmpty());
    check();
    QCOMPARE(markedTexts(rewrite), kMarkedRuns);
}

void TestSameMarks::anEditToEitherFieldTakesTheMarksAway_data() {
    QTest::addColumn<bool>("editRewrite");
    QTest::newRow("the source edited") << false;
    QTest::newRow("the rewrite edited") << true;
}

void TestSameMarks::anEditToEitherFieldTakesTheMarksAway() {
    QFETCH(bool, editRewrite);
    QTextEdit *source = window->ui->textEdit_9;
    QTextEdit *rewrite = window->ui->textEdit_10;
    window->checkBox_marks->setChecked(true);
    check();
    QCOMPARE(markedTexts(rewrite), kMarkedRuns);

    // Typed as the user would, at the start of the field.
    QTextEdit *edited = editRewrite ? rewrite : source;
    QTextCursor cursor(edited->document());
    cursor.insertText(QStringLiteral("新"));
    QVERIFY(source->extraSelections().isEmpty() && rewrite->extraSelections().isEmpty());
    // The gauge still shows the old texts' ratio: ticking again marks nothing until a check.
    window->checkBox_marks->setChecked(false);
    window->checkBox_marks->setChecked(true);
    QVERIFY(source->extraSelections().isEmpty() && rewrite->extraSelections().isEmpty());
    check();
    QCOMPARE(markedTexts(source), kMarkedRuns);
    QCOMPARE(markedTexts(rewrite), kMarkedRuns);
}

MOXU_GUI_TEST_MAIN(TestSameMarks)
#include "tst_same_marks.moc"
