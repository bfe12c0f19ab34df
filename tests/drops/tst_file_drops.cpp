// Files dragged onto the window, delivered as Qt delivers a drag from a file manager:
// a text file or a Word document into the single page's and the detection page's input
// (read as a batch source is), every refusal leaving the input and its undo as they were, a plain
// text drag left to Qt; files and folders onto the batch page's file choice, and a
// run started from a dropped choice against the fake service.
#include "../conversion/single_page_fixture.h"

#include "../gui/gui_test_main.h"
#include "function/batch_files.h"
#include "function/mapping_literal.h"
#include "function/utf8.h"
#include "function/worker.h"
#include "support/docx_fixtures.h"
#include "support/fake_service.h"
#include "support/form_fields.h"
#include "support/timing.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <sys/stat.h>

namespace {
const QString kConversion = QStringLiteral("/function/yjwycapi");

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QString fixturePath(const QString &name) {
    return QStringLiteral(MOXU_FIXTURES "/encodings/") + name;
}

QString expectedText(const QString &name) {
    return QString::fromUtf8(fileBytes(fixturePath(name + QStringLiteral(".expected"))));
}

// As file managers offer it: the addresses, and the same as text, which Qt's line and
// text edits would insert as it stands.
std::unique_ptr<QMimeData> fileDrag(const QStringList &paths) {
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    QStringList addresses;
    for (const QString &path : paths) {
        urls << QUrl::fromLocalFile(path);
        addresses << urls.last().toString();
    }
    mime->setUrls(urls);
    mime->setText(addresses.join(QLatin1Char('\n')));
    return mime;
}

enum class Dropped { Refused, Accepted };

// Delivers enter, move and drop to the widget under the point that takes drops, or its
// nearest ancestor that does, as the window does for a drag from another program.
Dropped dragAndDrop(QWidget *over, const QMimeData &mime) {
    QWidget *top = over->window();
    const QPoint windowPos = over->mapTo(top, over->rect().center());
    QWidget *target = top->childAt(windowPos);
    if (!target)
        target = top;
    while (target && !target->isWindow() && !target->acceptDrops())
        target = target->parentWidget();
    if (!target || !target->acceptDrops())
        return Dropped::Refused;
    const QPoint local = target->mapFrom(top, windowPos);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(local, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return Dropped::Refused;
    QDragMoveEvent move(local, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return Dropped::Refused;
    QDropEvent drop(local, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // A file is read, never moved away by the file manager.
    if (drop.isAccepted() && drop.dropAction() == Qt::MoveAction)
        return Dropped::Refused;
    return drop.isAccepted() ? Dropped::Accepted : Dropped::Refused;
}

Dropped dropFiles(QWidget *over, const QStringList &paths) {
    return dragAndDrop(over, *fileDrag(paths));
}
} // namespace

class TestFileDrops : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void textFileFillsTheInput_data();
    void textFileFillsTheInput();
    void documentFillsTheInput_data();
    void documentFillsTheInput();
    void refusedFileLeavesTheInput_data();
    void refusedFileLeavesTheInput();
    void plainTextDragKeepsQtsBehaviour();

    void filesAndFoldersFillTheBatchChoice_data();
    void filesAndFoldersFillTheBatchChoice();
    void refusedBatchDropKeepsTheChoice_data();
    void refusedBatchDropKeepsTheChoice();
    void folderDroppedOnTheOutputField();
    void runStartedFromADroppedChoice();

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<Myui> window;
    std::unique_ptr<QTemporaryDir> dir;
    QTemporaryDir documents;

    QString file(const QString &relative, const QByteArray &bytes = "text");
    QTextEdit *input(const QString &page);
};

void TestFileDrops::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    service->setReply(QStringLiteral("/guiapi/gui_update"),
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
    const ResultMap reply = {
        {"code", 200}, {"msg", "转换成功"}, {"data", {{"y_content", "原文"}, {"n_content", "改写"}}}};
    service->setReply(kConversion, FakeReply::json(QByteArray::fromStdString(reply.dump())));
    QVERIFY(documents.isValid());
    QVERIFY2(docx_fixtures::write(documents.path(), {"table.docx", "not_zip.docx", "compound_file.docx"}),
             "python3 could not write the documents");
}

void TestFileDrops::init() {
    service->useAsService();
    service->clearRequests();
    UiPrompts::clearPresets();
    dir = std::make_unique<QTemporaryDir>();
    window = std::make_unique<Myui>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestFileDrops::cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    window.reset();
}

QString TestFileDrops::file(const QString &relative, const QByteArray &bytes) {
    const QString path = dir->filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    writeFile(path, bytes);
    return path;
}

// Shows the page and returns its input.
QTextEdit *TestFileDrops::input(const QString &page) {
    if (page == QStringLiteral("single")) {
        window->danpian();
        return window->ui->textEdit;
    }
    window->ycdjc();
    return window->ui->textEdit_5;
}

void TestFileDrops::textFileFillsTheInput_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("fixture");
    QTest::newRow("GB18030 article on the single page") << "single"
                                                        << "gb18030";
    QTest::newRow("UTF-16 article with its mark on the detection page") << "detect"
                                                                        << "utf16le_bom";
    QTest::newRow("broken GBK decoded leniently as in a batch") << "single"
                                                                << "gbk_broken";
    QTest::newRow("UTF-8 with a byte-order mark on the detection page") << "detect"
                                                                        << "utf8_bom";
}

void TestFileDrops::textFileFillsTheInput() {
    QFETCH(QString, page);
    QFETCH(QString, fixture);
    QTextEdit *edit = input(page);
    edit->setPlainText(QStringLiteral("用户先前写的文字"));
    const QString path =
        file(QStringLiteral("文章.txt"), fileBytes(fixturePath(fixture + QStringLiteral(".txt"))));

    QCOMPARE(dropFiles(edit, {path}), Dropped::Accepted);
    QCOMPARE(edit->toPlainText(), expectedText(fixture));
    QVERIFY(!window->msg_d);
    if (page == QStringLiteral("single")) {
        const QString count = QString::number(codePointCount(expectedText(fixture)));
        QTRY_COMPARE_WITH_TIMEOUT(window->ui->label_39->text(), count, kMustHappenMs);
    }
    // A drop onto the wrong page can be taken back.
    edit->undo();
    QCOMPARE(edit->toPlainText(), QStringLiteral("用户先前写的文字"));
}

void TestFileDrops::documentFillsTheInput_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    QTest::newRow("single page") << "single"
                                 << "文章.docx";
    QTest::newRow("detection page, the suffix in capitals") << "detect"
                                                            << "文章.DOCX";
}

void TestFileDrops::documentFillsTheInput() {
    QFETCH(QString, page);
    QFETCH(QString, name);
    QTextEdit *edit = input(page);
    edit->setPlainText(QStringLiteral("用户先前写的文字"));
    const QString path = file(name, fileBytes(documents.filePath(QStringLiteral("table.docx"))));

    QCOMPARE(dropFiles(edit, {path}), Dropped::Accepted);
    QCOMPARE(edit->toPlainText(), QStringLiteral("表前\n甲\n乙\n乙二\n丙\n丁\n表后"));
    QVERIFY(!window->msg_d);
}

void TestFileDrops::refusedFileLeavesTheInput_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    const QString tooLarge = QStringLiteral("文件大小超过1MB,无法读入");
    const QString undecodable = QStringLiteral("无法读取的文本编码");
    const QString notAFile = QStringLiteral("拖入的不是文件,请拖入.txt或.docx文件");
    QTest::newRow("one byte over 1 MB, single page") << "single"
                                                     << "large" << tooLarge;
    QTest::newRow("one byte over 1 MB, detection page") << "detect"
                                                        << "large" << tooLarge;
    QTest::newRow("binary bytes, single page") << "single"
                                               << "binary" << undecodable;
    QTest::newRow("empty file, detection page") << "detect"
                                                << "empty" << undecodable;
    QTest::newRow("a folder, single page") << "single"
                                           << "folder" << notAFile;
    QTest::newRow("a pipe, detection page") << "detect"
                                            << "fifo" << notAFile;
    QTest::newRow("a path that no longer exists, single page") << "single"
                                                               << "missing" << notAFile;
    QTest::newRow("not a .txt file, detection page")
        << "detect"
        << "markdown" << QStringLiteral("只能拖入.txt或.docx文件");
    QTest::newRow("a .docx that is no document, detection page")
        << "detect"
        << "docx:not_zip.docx" << QStringLiteral("不是有效的Word文档");
    QTest::newRow("an encrypted .docx, single page")
        << "single"
        << "docx:compound_file.docx" << QStringLiteral("Word文档已加密,无法读取");
    QTest::newRow("two files at once, single page") << "single"
                                                    << "two" << QStringLiteral("一次只能拖入一个文本文件");
}

void TestFileDrops::refusedFileLeavesTheInput() {
    QFETCH(QString, page);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QStringList paths;
    if (kind == QStringLiteral("large")) {
        paths << file(QStringLiteral("大.txt"), QByteArray(int(kMaxSourceFileBytes) + 1, 'a'));
    } else if (kind == QStringLiteral("binary")) {
        paths << file(QStringLiteral("b.txt"), fileBytes(fixturePath(QStringLiteral("binary.txt"))));
    } else if (kind == QStringLiteral("empty")) {
        paths << file(QStringLiteral("e.txt"), QByteArray());
    } else if (kind == QStringLiteral("folder")) {
        paths << dir->filePath(QStringLiteral("folder.txt"));
        QVERIFY(QDir().mkpath(paths.last()));
    } else if (kind == QStringLiteral("fifo")) {
        paths << dir->filePath(QStringLiteral("pipe.txt"));
        // Reading a pipe nobody writes to would block the window for good.
        QCOMPARE(mkfifo(QFile::encodeName(paths.last()).constData(), 0600), 0);
    } else if (kind == QStringLiteral("missing")) {
        paths << dir->filePath(QStringLiteral("gone.txt"));
    } else if (kind.startsWith(QStringLiteral("docx:"))) {
        paths << file(QStringLiteral("文章.docx"), fileBytes(documents.filePath(kind.mid(5))));
    } else if (kind == QStringLiteral("markdown")) {
        paths << file(QStringLiteral("a.md"), "正文");
    } else {
        paths << file(QStringLiteral("1.txt"), "一") << file(QStringLiteral("2.txt"), "二");
    }
    QTextEdit *edit = input(page);
    edit->setPlainText(QStringLiteral("原来的内容"));
    edit->document()->clearUndoRedoStacks();

    // The drag is taken so that the user learns why nothing was read.
    QCOMPARE(dropFiles(edit, paths), Dropped::Accepted);
    QCOMPARE(toastText(*window), message);
    QCOMPARE(toastStyle(*window), kFailureStyle);
    QCOMPARE(edit->toPlainText(), QStringLiteral("原来的内容"));
    QVERIFY(!edit->document()->isUndoAvailable());
}

void TestFileDrops::plainTextDragKeepsQtsBehaviour() {
    QTextEdit *edit = input(QStringLiteral("single"));
    QMimeData text;
    text.setText(QStringLiteral("拖进来的一句话"));
    QCOMPARE(dragAndDrop(edit, text), Dropped::Accepted);
    QCOMPARE(edit->toPlainText(), QStringLiteral("拖进来的一句话"));
    QVERIFY(!window->msg_d);

    // A link from a browser is not a local file either: Qt inserts its text.
    window->ycdjc();
    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://127.0.0.1/a.txt"))});
    link.setText(QStringLiteral("https://127.0.0.1/a.txt"));
    QCOMPARE(dragAndDrop(window->ui->textEdit_5, link), Dropped::Accepted);
    QCOMPARE(window->ui->textEdit_5->toPlainText(), QStringLiteral("https://127.0.0.1/a.txt"));
    QVERIFY(!window->msg_d);
}

void TestFileDrops::filesAndFoldersFillTheBatchChoice_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("dropped"); // relative to the temporary folder
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("toast");
    const QStringList folderFiles = {"src/A.TXT", "src/b.txt", "src/c.txt", "src/e.docx"};
    QTest::newRow("two files onto the log, in the drop's order")
        << "log" << QStringList{"src/c.txt", "src/b.txt"} << QStringList{"src/c.txt", "src/b.txt"} << "";
    QTest::newRow("a folder gives its .txt and .docx files by name, not those of its subfolder")
        << "page" << QStringList{"src"} << folderFiles << "";
    QTest::newRow("a folder and a file inside it give each file once")
        << "choice" << QStringList{"src/c.txt", "src"}
        << QStringList{"src/c.txt", "src/A.TXT", "src/b.txt", "src/e.docx"} << "";
    QTest::newRow("other files beside the .txt files are skipped and counted")
        << "button" << QStringList{"src/b.txt", "src/note.md", "src/c.txt"}
        << QStringList{"src/b.txt", "src/c.txt"} << "已选择2篇文章,跳过1个非.txt/.docx文件";
}

void TestFileDrops::filesAndFoldersFillTheBatchChoice() {
    QFETCH(QString, where);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, chosen);
    QFETCH(QString, toast);
    for (const char *name :
         {"src/A.TXT", "src/b.txt", "src/c.txt", "src/e.docx", "src/note.md", "src/sub/d.txt"})
        file(QString::fromUtf8(name));
    window->plwyc();
    QWidget *over = window->ui->frame_4;
    if (where == QStringLiteral("log"))
        over = window->ui->textBrowser;
    else if (where == QStringLiteral("choice"))
        over = window->ui->lineEdit_5;
    else if (where == QStringLiteral("button"))
        over = window->ui->pushButton_16;
    QStringList paths, expected;
    for (const QString &name : dropped)
        paths << dir->filePath(name);
    for (const QString &name : chosen)
        expected << dir->filePath(name);

    QCOMPARE(dropFiles(over, paths), Dropped::Accepted);
    QCOMPARE(window->y_list_data, expected);
    QCOMPARE(window->ui->lineEdit_5->text(), expected.join(QString()));
    QCOMPARE(window->ui->label_43->text(), QString::number(expected.size()));
    QCOMPARE(toastText(*window), toast);
    if (!toast.isEmpty())
        QCOMPARE(toastStyle(*window), kSuccessStyle);
}

void TestFileDrops::refusedBatchDropKeepsTheChoice_data() {
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("message");
    const QString severalFolders = QStringLiteral("请拖入同一文件夹中的文章");
    const QString noText = QStringLiteral("拖入的内容中没有.txt或.docx文件");
    QTest::newRow("files from two folders") << QStringList{"one/a.txt", "two/b.txt"} << severalFolders;
    QTest::newRow("a folder and a file beside it") << QStringList{"one", "top.txt"} << severalFolders;
    QTest::newRow("two folders") << QStringList{"one", "two"} << severalFolders;
    QTest::newRow("a folder without .txt files") << QStringList{"none"} << noText;
    QTest::newRow("only other files") << QStringList{"none/x.doc"} << noText;
}

void TestFileDrops::refusedBatchDropKeepsTheChoice() {
    QFETCH(QStringList, dropped);
    QFETCH(QString, message);
    for (const char *name : {"one/a.txt", "two/b.txt", "top.txt", "none/x.doc"})
        file(QString::fromUtf8(name));
    window->plwyc();
    const QString earlier = file(QStringLiteral("earlier/e.txt"));
    UiPrompts::presetOpenFileNames({earlier});
    QTest::mouseClick(window->ui->pushButton_16, Qt::LeftButton);
    QStringList paths;
    for (const QString &name : dropped)
        paths << dir->filePath(name);

    QCOMPARE(dropFiles(window->ui->frame_5, paths), Dropped::Accepted);
    QCOMPARE(toastText(*window), message);
    QCOMPARE(toastStyle(*window), kFailureStyle);
    QCOMPARE(window->y_list_data, QStringList{earlier});
    QCOMPARE(window->ui->lineEdit_5->text(), earlier);
    QCOMPARE(window->ui->label_43->text(), QStringLiteral("1"));
}

void TestFileDrops::folderDroppedOnTheOutputField() {
    window->plwyc();
    const QString out = dir->filePath(QStringLiteral("输出"));
    QVERIFY(QDir().mkpath(out));
    QCOMPARE(dropFiles(window->ui->lineEdit_6, {out}), Dropped::Accepted);
    QCOMPARE(window->n_dir, out);
    QCOMPARE(window->ui->lineEdit_6->text(), out);
    QCOMPARE(window->ui->lineEdit_5->text(), QString());

    // A file there is no output folder; the folder chosen stays.
    QCOMPARE(dropFiles(window->ui->lineEdit_6, {file(QStringLiteral("a.txt"))}), Dropped::Accepted);
    QCOMPARE(toastText(*window), QStringLiteral("输出目录只能拖入一个文件夹"));
    QCOMPARE(window->ui->lineEdit_6->text(), out);
    QVERIFY(window->y_list_data.isEmpty());
}

void TestFileDrops::runStartedFromADroppedChoice() {
    file(QStringLiteral("src/一.txt"), QStringLiteral("第一篇").toUtf8());
    file(QStringLiteral("src/二.txt"), fileBytes(fixturePath(QStringLiteral("gb18030.txt"))));
    const QString out = dir->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    window->plwyc();
    QCOMPARE(dropFiles(window->ui->frame_4, {dir->filePath(QStringLiteral("src"))}), Dropped::Accepted);
    QCOMPARE(dropFiles(window->ui->lineEdit_6, {out}), Dropped::Accepted);

    QTest::mouseClick(window->ui->pushButton_14, Qt::LeftButton);
    QVERIFY(
        QTest::qWaitFor([&] { return toastText(*window) == QStringLiteral("批量转换结束"); }, kMustHappenMs));
    QStringList sent;
    for (const RecordedRequest &request : service->requestsTo(kConversion))
        sent << jsonText(
            readMappingLiteral(formFields(request.body).value(QStringLiteral("dict_data")))["content"]);
    sent.sort();
    QStringList expected = {QStringLiteral("第一篇"), expectedText(QStringLiteral("gb18030"))};
    expected.sort();
    QCOMPARE(sent, expected);
    QCOMPARE(QDir(out).entryList({QStringLiteral("*.txt")}, QDir::Files).size(), 2);
}

MOXU_GUI_TEST_MAIN(TestFileDrops)
#include "tst_file_drops.moc"
