// The large inputs taking a whole new text by a file drop or a paste, the one that
// holds a run too long to break between words (long_runs.h) and the ordinary one:
// each laid out as it needs, the old text never laid out again in the new text's mode,
// the text itself as given, one undo step, and a paste's end in view.
#include "../gui/gui_test_main.h"
#include "function/unbroken_run.h"
#include "function/worker.h"
#include "maingui/main_gui.h"
#include "support/fake_service.h"
#include "support/file_drop.h"
#include "support/timing.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>

namespace {
// Far longer than any line of the inputs; at word boundaries it costs the square of its
// length, which only a run of a million letters makes felt.
const QString kRun = QStringLiteral("开头 ") + QString(3000, QLatin1Char('x'));
const QString kOrdinary =
    QStringLiteral("今天天气很好，我们一起去公园散步。\nsome words of English text too\n").repeated(40);

// Records each layout pass that found a long run in the document while the edit broke
// lines between words: the pass that freezes the window for a long enough run.
class WordBreakWitness {
public:
    explicit WordBreakWitness(QTextEdit *edit) {
        connection = QObject::connect(
            edit->document()->documentLayout(), &QAbstractTextDocumentLayout::update, [this, edit] {
                const qsizetype run = longestUnbrokenRun(edit->document()->toPlainText());
                if (edit->wordWrapMode() != QTextOption::WrapAnywhere && run > 1000)
                    passes << QStringLiteral("a run of %1 laid out at word boundaries").arg(run);
            });
    }
    ~WordBreakWitness() { QObject::disconnect(connection); }
    QStringList passes;

private:
    QMetaObject::Connection connection;
};

// Ctrl+V, as the user pastes: Qt takes the clipboard's data from there.
void paste(QTextEdit *edit, QMimeData *mime) {
    QApplication::clipboard()->setMimeData(mime);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

QMimeData *plainText(const QString &text) {
    auto *mime = new QMimeData;
    mime->setText(text);
    return mime;
}
} // namespace

class TestTextInputs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void wholeTextReplaced_data();
    void wholeTextReplaced();
    void pasteIntoPartOfTheTextIsQts();
    void readOnlyInputRefusesAPaste();

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<Myui> window;
    QTemporaryDir dir;
};

void TestTextInputs::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    service->setReply(QStringLiteral("/guiapi/gui_update"),
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
    QVERIFY(dir.isValid());
}

void TestTextInputs::init() {
    service->useAsService();
    window = std::make_unique<Myui>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), kMustHappenMs));
    window->ycdjc();
}

void TestTextInputs::cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    window.reset();
}

void TestTextInputs::wholeTextReplaced_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("incoming");
    QTest::newRow("a file of a long run dropped over ordinary text") << "drop" << kOrdinary << kRun;
    QTest::newRow("an ordinary file dropped over a long run") << "drop" << kRun << kOrdinary;
    QTest::newRow("a long run dropped over another") << "drop" << kRun << kRun + QStringLiteral("yz");
    QTest::newRow("a long run pasted into the empty input") << "paste" << QString() << kRun;
    QTest::newRow("ordinary text pasted over a long run") << "paste" << kRun << kOrdinary;
    QTest::newRow("a long run pasted as HTML over ordinary text") << "html" << kOrdinary << kRun;
    QTest::newRow("ordinary text pasted as HTML over a long run") << "html" << kRun << kOrdinary;
}

void TestTextInputs::wholeTextReplaced() {
    QFETCH(QString, way);
    QFETCH(QString, before);
    QFETCH(QString, incoming);
    QTextEdit *edit = window->ui->textEdit_5;
    edit->setPlainText(before);
    edit->document()->documentLayout()->documentSize(); // the old text is laid out
    edit->document()->clearUndoRedoStacks();
    edit->selectAll();
    WordBreakWitness witness(edit);

    if (way == QStringLiteral("drop")) {
        const QString path = dir.filePath(QStringLiteral("文章.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(incoming.toUtf8()) == incoming.toUtf8().size());
        file.close();
        dropFile(edit, path);
    } else if (way == QStringLiteral("paste")) {
        paste(edit, plainText(incoming));
    } else {
        QMimeData *mime = plainText(incoming);
        mime->setHtml(
            QStringLiteral("<p>%1</p>").arg(incoming.toHtmlEscaped().replace(QLatin1Char('\n'), "</p><p>")));
        paste(edit, mime);
    }

    QCOMPARE(edit->toPlainText(), incoming);
    edit->document()->documentLayout()->documentSize(); // whatever is left to lay out
    QVERIFY2(witness.passes.isEmpty(), qPrintable(witness.passes.join(QStringLiteral("; "))));
    // The long-run layout while such a run is held, and only then: ordinary text keeps
    // breaking between words and keeps its shaping, so it looks as it always did.
    const bool longRun = incoming.startsWith(kRun);
    QCOMPARE(edit->wordWrapMode(),
             longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    QCOMPARE(bool(edit->document()->defaultFont().styleStrategy() & QFont::PreferNoShaping), longRun);
    // The scroll bar is back to showing as needed, and both texts need it.
    QCOMPARE(edit->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(edit->verticalScrollBar()->isVisible());
    if (way != QStringLiteral("drop")) {
        // As Qt's paste leaves it: the cursor after the text, and in view.
        QCOMPARE(edit->textCursor().position(), edit->document()->characterCount() - 1);
        QVERIFY(edit->viewport()->rect().contains(edit->cursorRect()));
    }
    // One step takes it back.
    edit->undo();
    QCOMPARE(edit->toPlainText(), before);
    QVERIFY2(witness.passes.isEmpty(), qPrintable(witness.passes.join(QStringLiteral("; "))));
}

void TestTextInputs::pasteIntoPartOfTheTextIsQts() {
    QTextEdit *edit = window->ui->textEdit_5;
    edit->setPlainText(QStringLiteral("前后"));
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(1);
    edit->setTextCursor(cursor);
    paste(edit, plainText(QStringLiteral("中间")));
    QCOMPARE(edit->toPlainText(), QStringLiteral("前中间后"));
    QCOMPARE(edit->textCursor().position(), 3);
    // A long run pasted inside still turns the long-run layout on.
    paste(edit, plainText(kRun));
    QCOMPARE(edit->toPlainText(), QStringLiteral("前中间") + kRun + QStringLiteral("后"));
    QCOMPARE(edit->wordWrapMode(), QTextOption::WrapAnywhere);
}

void TestTextInputs::readOnlyInputRefusesAPaste() {
    // As the detection input is while its weak pieces are rewritten.
    QTextEdit *edit = window->ui->textEdit_5;
    edit->setPlainText(QStringLiteral("检测中的文字"));
    edit->setReadOnly(true);
    edit->selectAll();
    paste(edit, plainText(kRun));
    QCOMPARE(edit->toPlainText(), QStringLiteral("检测中的文字"));
    QCOMPARE(edit->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

MOXU_GUI_TEST_MAIN(TestTextInputs)
#include "tst_text_inputs.moc"
