// The version check as the window runs it at start against the fake service: which
// replies offer or force the download, what the dialog says, what each answer opens,
// and that every failure stays silent.
#include "../conversion/single_page_fixture.h"
#include "../gui/gui_test_main.h"
#include "function/worker.h"
#include "qdialog/choose_gui.h"
#include "support/fake_service.h"
#include "support/timing.h"

#include <QDesktopServices>

Q_DECLARE_METATYPE(FakeReply)
using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)

namespace {
const QString kVersion = QStringLiteral("/guiapi/gui_update");

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

enum class Answer { First, Second, Escape };

// Answers every choice dialog that runs modally, and notes what it showed.
class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(Answer answer) {
        connect(&timer_, &QTimer::timeout, this, [this, answer] {
            auto *dialog = qobject_cast<MyDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog == last_)
                return;
            last_ = dialog;
            QTextDocument document;
            document.setHtml(dialog->label_2->text());
            shown.append({document.toPlainText(), dialog->pushButton->text(), dialog->pushButton_2->text()});
            switch (answer) {
            case Answer::First:
                QTest::mouseClick(dialog->pushButton, Qt::LeftButton);
                break;
            case Answer::Second:
                QTest::mouseClick(dialog->pushButton_2, Qt::LeftButton);
                break;
            case Answer::Escape:
                QTest::keyClick(dialog, Qt::Key_Escape);
                break;
            }
        });
        timer_.start(10);
    }
    QList<QStringList> shown; // text, first button, second button

private:
    QTimer timer_;
    QPointer<MyDialog> last_;
};
} // namespace
Q_DECLARE_METATYPE(Answer)

class TestPageVersion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void outcomes_data();
    void outcomes();
    void noServiceAtAllStartsSilently();

private:
    std::unique_ptr<FakeService> service;
    UrlCatcher browser;
};

void TestPageVersion::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
}

void TestPageVersion::cleanup() {
    browser.urls.clear();
    QFile::remove(errorLogPath());
}

void TestPageVersion::outcomes_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QStringList>("buttons"); // empty: no dialog
    QTest::addColumn<OptionalText>("chosen");
    QTest::addColumn<bool>("opens");
    const QStringList optional{"下载新版", "取消更新"};
    const QStringList forced{"下载新版", ""};
    const OptionalText a = QStringLiteral("a");
    const OptionalText b = QStringLiteral("b");
    const OptionalText none;
    QTest::newRow("newer, optional: download opens the page")
        << QByteArray(R"({"banben": 4.1, "info": "有新版本", "state": false})") << Answer::First << optional
        << a << true;
    QTest::newRow("newer, optional: cancel opens nothing")
        << QByteArray(R"({"banben": 4.1, "info": "有新版本", "state": false})") << Answer::Second << optional
        << b << false;
    QTest::newRow("newer, optional: Escape leaves no answer and opens nothing")
        << QByteArray(R"({"banben": 5, "info": "有新版本", "state": 0})") << Answer::Escape << optional
        << none << false;
    QTest::newRow("newer, forced: the blank button opens the page too")
        << QByteArray(R"({"banben": 4.03, "info": "必须更新", "state": true})") << Answer::Second << forced
        << a << true;
    QTest::newRow("newer, forced: Escape opens the page too")
        << QByteArray(R"({"banben": 4.03, "info": "必须更新", "state": null})") << Answer::Escape << forced
        << a << true;
    QTest::newRow("newer, state the word false is forced")
        << QByteArray(R"({"banben": 4.03, "info": "必须更新", "state": "false"})") << Answer::First << forced
        << a << true;
    QTest::newRow("newer as text with blanks")
        << QByteArray(R"({"banben": " 4.03 ", "info": "有新版本", "state": false})") << Answer::Second
        << optional << b << false;
    QTest::newRow("equal") << QByteArray(R"({"banben": 4.020, "info": "x", "state": true})") << Answer::First
                           << QStringList() << none << false;
    QTest::newRow("equal as text") << QByteArray(R"({"banben": "4.02", "info": "x", "state": true})")
                                   << Answer::First << QStringList() << none << false;
    QTest::newRow("older") << QByteArray(R"({"banben": 4.01, "info": "x", "state": true})") << Answer::First
                           << QStringList() << none << false;
    QTest::newRow("a text that is no number")
        << QByteArray(R"({"banben": "最新", "info": "x", "state": true})") << Answer::First << QStringList()
        << none << false;
    QTest::newRow("infinity is no version")
        << QByteArray(R"({"banben": "Infinity", "info": "x", "state": true})") << Answer::First
        << QStringList() << none << false;
    QTest::newRow("state missing") << QByteArray(R"({"banben": 9, "info": "x"})") << Answer::First
                                   << QStringList() << none << false;
    QTest::newRow("not JSON") << QByteArray("<html>维护中</html>") << Answer::First << QStringList() << none
                              << false;
}

void TestPageVersion::outcomes() {
    QFETCH(QByteArray, reply);
    QFETCH(Answer, answer);
    QFETCH(QStringList, buttons);
    QFETCH(OptionalText, chosen);
    QFETCH(bool, opens);
    service->useAsService();
    service->clearRequests();
    service->setReply(kVersion, FakeReply::json(reply));
    DialogAnswerer dialogs(answer);
    Myui window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kMustHappenMs));

    if (buttons.isEmpty()) {
        // The outcome is queued once the worker has ended; let it arrive.
        QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
        QCoreApplication::processEvents();
        QCOMPARE(dialogs.shown.size(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown.size(), 1, kMustHappenMs);
        const ResultMap sent = ResultMap::parse(reply.toStdString());
        QCOMPARE(dialogs.shown[0],
                 (QStringList{QString::fromStdString(sent["info"].get<std::string>())} + buttons));
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), kMustHappenMs);
    }
    QCOMPARE(window.choose_button, chosen);
    QCOMPARE(browser.urls, opens ? QList<QUrl>{QUrl(service->baseUrl())} : QList<QUrl>());
    QCOMPARE(toastText(window), QString());
    QCOMPARE(service->requestsTo(kVersion).size(), 1);
    QCOMPARE(readErrorLog(), QByteArray());
}

void TestPageVersion::noServiceAtAllStartsSilently() {
    ClosedPort nothing;
    ServiceSettings settings = service->settings();
    settings.baseUrl = nothing.baseUrl();
    overrideServiceSettings(settings);
    DialogAnswerer dialogs(Answer::First);
    Myui window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kMustHappenMs));
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    QCoreApplication::processEvents();
    QCOMPARE(dialogs.shown.size(), 0);
    QCOMPARE(toastText(window), QString());
    QCOMPARE(readErrorLog(), QByteArray());
    // The window works as ever.
    QTest::mouseClick(window.ui->pushButton_4, Qt::LeftButton);
    QCOMPARE(window.ui->stackedWidget->currentIndex(), 2);
}

MOXU_GUI_TEST_MAIN(TestPageVersion)
#include "tst_page_version.moc"
