// The main window as a user meets it: start state, sidebar navigation, dragging,
// toasts, the choice dialog, the busy overlay and a failing click handler.
#include "gui_test_main.h"
#include "support/timing.h"

#include "function/error_log.h"
#include "function/settings.h"
#include "maingui/main_gui.h"
#include "maingui/uiprompts.h"
#include "qdialog/choose_gui.h"
#include "qdialog/loading.h"
#include "qdialog/msg_gui.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QTextDocument>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {
const QString kSidebarReset =
    QStringLiteral("QPushButton{font: 13pt 微软雅黑;font-weight:bold;background-color: rgba(0, 0, 0, 0);"
                   "color:rgb(160,160,160);border:none}\n"
                   "QPushButton:hover{background-color: rgb(76,76,76);color:rgb(255,255,255);}");
const QString kAccountReset =
    QStringLiteral("QPushButton{font: 13pt 微软雅黑;font-weight:bold;background-color: rgba(0, 0, 0, 217);"
                   "color:rgb(160,160,160);border:none}\n"
                   "QPushButton:hover{background-color: rgb(76,76,76);color:rgb(255,255,255);}");
const QString kHighlight =
    QStringLiteral("background-color: rgb(76,76,76);color:rgb(255,255,255);border:none;");
const QString kSuccess = QStringLiteral("border-image:url(icons/通过.png)");
const char *const kNavigationButtons[] = {"pushButton",   "pushButton_4", "pushButton_5", "pushButton_11",
                                          "pushButton_8", "pushButton_9", "pushButton_10"};

QString plainText(const QString &richText) {
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

// Receives what QDesktopServices would hand to the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};

// Acts on the next choice dialog once it runs modally (popup_choose blocks meanwhile).
class DialogAnswerer : public QObject {
public:
    explicit DialogAnswerer(std::function<void(MyDialog *)> action, QWidget *skip = nullptr)
        : action_(std::move(action)) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this, skip] {
            auto *dialog = qobject_cast<MyDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || dialog == skip)
                return;
            timer_.stop();
            seen = dialog->pos();
            ++dialogs;
            action_(dialog);
        });
        timer_.start();
    }
    QPoint seen;
    int dialogs = 0;

private:
    QTimer timer_;
    std::function<void(MyDialog *)> action_;
};
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void stateAfterConstruction();
    void contactPicturesComeAfterTheFirstPaintOrWithTheirPage();
    void navigation_data();
    void navigation();
    void websiteButtonOpensTheServiceAndChangesNothing();
    void dragging_data();
    void dragging();
    void onlyTheLastToastStaysAndItExpires();
    void choiceDialog_data();
    void choiceDialog();
    void titleBarDotsMinimiseAndClose();
    void overlayCoversAndFollowsTheWindow();
    void closingTheWindowHidesTheOverlay();
    void throwingSlotLeavesOneRecordAndAUsableWindow();

private:
    std::unique_ptr<Myui> window;
    QPushButton *button(const char *name) const {
        return window->findChild<QPushButton *>(QLatin1String(name));
    }
    void verifyOnlyHighlighted(const char *highlighted) const;
};

void TestMainWindow::init() {
    UiPrompts::clearPresets();
    window = std::make_unique<Myui>();
    window->move(100, 80);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), kMustHappenMs));
}

void TestMainWindow::cleanup() {
    window.reset();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TestMainWindow::verifyOnlyHighlighted(const char *highlighted) const {
    for (const char *name : kNavigationButtons) {
        const QString expected = qstrcmp(name, highlighted) == 0    ? kHighlight
                                 : qstrcmp(name, "pushButton") == 0 ? kAccountReset
                                                                    : kSidebarReset;
        QVERIFY2(button(name)->styleSheet() == expected, name);
    }
}

void TestMainWindow::stateAfterConstruction() {
    QCOMPARE(window->size(), QSize(1208, 799));
    QCOMPARE(window->windowTitle(), QStringLiteral("墨序AI伪原创"));
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window->ui->stackedWidget->currentIndex(), 0);
    QCOMPARE(window->ui->stackedWidget_2->currentIndex(), 0);
    QCOMPARE(window->ui->stackedWidget_3->currentIndex(), 0);
    QCOMPARE(plainText(window->ui->label_biaoti->text()), QStringLiteral("个人中心"));
    QVERIFY(!window->ui->label_biaoti->text().contains(QStringLiteral("font-weight:600")));
    verifyOnlyHighlighted(nullptr);
    QVERIFY(!window->ui->label_16->isVisible());
    QVERIFY(!window->loading_mask->isVisible());
    QVERIFY(!window->tableWidget->isVisible());
    QCOMPARE(window->tableWidget->rowCount(), 10);
    QCOMPARE(window->tableWidget->columnCount(), 4);
    QVERIFY(window->label_table_msg->isVisible());
    QCOMPARE(window->banben, 4.02);
    QVERIFY(!window->session);
    QVERIFY(!window->choose_button);
    QVERIFY(window->verify_code.isEmpty());
    QCOMPARE(window->ui->lineEdit->placeholderText(), QStringLiteral("请输入50字以内的文字"));
    QCOMPARE(window->ui->label_5->styleSheet(),
             QStringLiteral(
                 "border-image:url(icons/touxiang.png);min-width: 80px; min-height: 80px;max-width:80px;"
                 " max-height: 80px;border-radius: 40px;"));
    QCOMPARE(window->ui->label_3->styleSheet(), QStringLiteral("border-image:url(icons/公告.png)"));
    QVERIFY(!button("pushButton_4")->icon().isNull());
    // The website line follows the setting, not the address compiled into the form.
    QVERIFY(window->ui->label_50->text().contains(serviceSettings().baseUrl.toHtmlEscaped()));
}

void TestMainWindow::contactPicturesComeAfterTheFirstPaintOrWithTheirPage() {
    const auto pictured = [](Myui &w) {
        return !w.ui->label_59->pixmap(Qt::ReturnByValue).isNull() &&
               w.ui->label_40->styleSheet() == QStringLiteral("border-image:url(icons/公众号.jpg)") &&
               w.ui->label_77->styleSheet() == QStringLiteral("border-image:url(icons/企业微信.jpg)") &&
               w.ui->label_56->styleSheet() == QStringLiteral("border-image:url(icons/网站.png)");
    };
    // The window on the screen gets them without the page being opened.
    QTRY_VERIFY_WITH_TIMEOUT(pictured(*window), kMustHappenMs);
    // A window never painted gets them as the page opens.
    Myui unseen;
    QVERIFY(!pictured(unseen));
    unseen.lxwm();
    QVERIFY(pictured(unseen));
}

void TestMainWindow::navigation_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("title");
    QTest::newRow("account button shows the user centre") << "pushButton" << 0 << "个人中心";
    QTest::newRow("single mode") << "pushButton_4" << 2 << "单篇模式";
    QTest::newRow("batch page is titled differently from its button") << "pushButton_5" << 1 << "批量伪原创";
    QTest::newRow("detection page is titled differently from its button")
        << "pushButton_11" << 3 << "原创度检测";
    QTest::newRow("contact") << "pushButton_9" << 4 << "联系我们";
    QTest::newRow("about") << "pushButton_10" << 5 << "关于软件";
}

void TestMainWindow::navigation() {
    QFETCH(QString, name);
    QFETCH(int, page);
    QFETCH(QString, title);
    const QByteArray key = name.toLatin1();
    // Start from another page so that every row really switches.
    QTest::mouseClick(button(page == 5 ? "pushButton_9" : "pushButton_10"), Qt::LeftButton);

    for (int round = 0; round < 2; ++round) { // the second click on the shown page changes nothing
        QTest::mouseClick(button(key.constData()), Qt::LeftButton);
        QCOMPARE(window->ui->stackedWidget->currentIndex(), page);
        const QString shown = window->ui->label_biaoti->text();
        QCOMPARE(plainText(shown), title);
        QVERIFY(shown.contains(QStringLiteral("font-weight:600")));
        QVERIFY(shown.contains(QStringLiteral("align=\"center\"")));
        verifyOnlyHighlighted(key.constData());
    }
}

void TestMainWindow::websiteButtonOpensTheServiceAndChangesNothing() {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QTest::mouseClick(button("pushButton_9"), Qt::LeftButton);
    const QString titleBefore = window->ui->label_biaoti->text();

    QTest::mouseClick(button("pushButton_8"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.urls.size(), 1, kMustHappenMs);
    QCOMPARE(catcher.urls.first(), QUrl(serviceSettings().baseUrl));
    QCOMPARE(window->ui->stackedWidget->currentIndex(), 4);
    QCOMPARE(window->ui->label_biaoti->text(), titleBefore);
    verifyOnlyHighlighted("pushButton_9");
}

void TestMainWindow::dragging_data() {
    QTest::addColumn<QString>("pressOn");   // object name, empty for the window itself
    QTest::addColumn<QPoint>("at");         // in the pressed widget
    QTest::addColumn<int>("pressed");       // Qt::MouseButton
    QTest::addColumn<int>("held");          // Qt::MouseButtons during the move
    QTest::addColumn<bool>("moveToWindow"); // deliver the move to the window instead of the pressed widget
    QTest::addColumn<bool>("drags");
    const int left = Qt::LeftButton, right = Qt::RightButton;
    QTest::newRow("left press on the title bar drags")
        << "frame_head" << QPoint(300, 10) << left << left << false << true;
    QTest::newRow("left press on a label drags")
        << "label_7" << QPoint(5, 5) << left << left << false << true;
    QTest::newRow("left press on an empty part of a page drags")
        << "page" << QPoint(5, 5) << left << left << false << true;
    QTest::newRow("left press on the sidebar background drags")
        << "frame" << QPoint(100, 700) << left << left << false << true;
    QTest::newRow("right press records no offset")
        << "frame_head" << QPoint(300, 10) << right << left << false << false;
    QTest::newRow("right button held does not drag")
        << "frame_head" << QPoint(300, 10) << left << right << false << false;
    QTest::newRow("left and right held together do not drag")
        << "frame_head" << QPoint(300, 10) << left << (left | right) << false << false;
    QTest::newRow("press on a button records no offset")
        << "pushButton_4" << QPoint(20, 20) << left << left << true << false;
}

void TestMainWindow::dragging() {
    QFETCH(QString, pressOn);
    QFETCH(QPoint, at);
    QFETCH(int, pressed);
    QFETCH(int, held);
    QFETCH(bool, moveToWindow);
    QFETCH(bool, drags);
    QWidget *target = pressOn.isEmpty() ? window.get() : window->findChild<QWidget *>(pressOn);
    QVERIFY(target);
    const QPoint start = window->pos();
    const QPoint global = target->mapToGlobal(at);

    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::MouseButton(pressed),
                      Qt::MouseButtons(pressed), Qt::NoModifier);
    QApplication::sendEvent(target, &press);

    const QPoint step(37, 23);
    QWidget *moveTarget = moveToWindow ? window.get() : target;
    const QPoint moveLocal = moveTarget->mapFromGlobal(global + step);
    QMouseEvent move(QEvent::MouseMove, moveLocal, global + step, Qt::NoButton, Qt::MouseButtons(held),
                     Qt::NoModifier);
    QApplication::sendEvent(moveTarget, &move);

    if (drags) {
        QTRY_COMPARE_WITH_TIMEOUT(window->pos(), start + step, kMustHappenMs);
    } else {
        QCoreApplication::processEvents();
        QCOMPARE(window->pos(), start);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::MouseButton(pressed), Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void TestMainWindow::onlyTheLastToastStaysAndItExpires() {
    window->popup_msg(QStringLiteral("第一条"), kSuccess);
    const QPointer<WinForm> first = window->msg_d;
    window->popup_msg(QStringLiteral("第二条"), kSuccess);
    const QPointer<WinForm> second = window->msg_d;
    window->popup_msg(QStringLiteral("第三条"), kSuccess);
    const QPointer<WinForm> third = window->msg_d;
    QVERIFY(first && second && third);
    QVERIFY(first != second && second != third);

    // The earlier toasts vanish at once, not when their five seconds run out.
    QVERIFY(!first || !first->isVisible());
    QVERIFY(!second || !second->isVisible());
    QVERIFY(third->isVisible());
    QVERIFY(third->isWindow());
    QVERIFY(!third->parent());
    int visibleToasts = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        visibleToasts += qobject_cast<WinForm *>(w) && w->isVisible();
    QCOMPARE(visibleToasts, 1);
    QTRY_COMPARE_WITH_TIMEOUT(third->pos(), window->frameGeometry().topLeft() + QPoint(908, 21),
                              kMustHappenMs);
    QTRY_VERIFY_WITH_TIMEOUT(!first && !second, kMustHappenMs); // and are gone, not merely hidden

    QVERIFY(third->timer->isActive());
    QCOMPARE(third->timer->interval(), 5000);
    third->timer->start(1); // skip the wait; the timeout is what closes it
    QTRY_VERIFY_WITH_TIMEOUT(!third->isVisible(), kMustHappenMs);
}

void TestMainWindow::choiceDialog_data() {
    QTest::addColumn<QString>("action"); // first, second, escape, nested, preset
    QTest::addColumn<QString>("secondCaption");
    QTest::addColumn<bool>("afterEarlierA");
    QTest::addColumn<QString>("expected"); // null for no answer
    const QString cancel = QStringLiteral("取消");
    QTest::newRow("first button answers a")
        << QStringLiteral("first") << cancel << false << QStringLiteral("a");
    QTest::newRow("second button answers b")
        << QStringLiteral("second") << cancel << false << QStringLiteral("b");
    QTest::newRow("a blank second button still answers b")
        << QStringLiteral("second") << QString() << false << QStringLiteral("b");
    QTest::newRow("escape leaves no answer even after an earlier a")
        << QStringLiteral("escape") << cancel << true << QString();
    QTest::newRow("an answer given in a nested dialog does not stand for the outer one")
        << QStringLiteral("nested") << cancel << false << QString();
    QTest::newRow("a preset answer is taken without a dialog")
        << QStringLiteral("preset") << cancel << false << QStringLiteral("b");
}

void TestMainWindow::choiceDialog() {
    QFETCH(QString, action);
    QFETCH(QString, secondCaption);
    QFETCH(bool, afterEarlierA);
    QFETCH(QString, expected);
    const QString question = QStringLiteral("是否继续？");
    if (afterEarlierA) {
        DialogAnswerer earlier([](MyDialog *d) { QTest::mouseClick(d->pushButton, Qt::LeftButton); });
        window->popup_choose(question, kSuccess, QStringLiteral("确定"), secondCaption);
        QCOMPARE(window->choose_button, std::optional<QString>(QStringLiteral("a")));
    }
    if (action == QLatin1String("preset"))
        UiPrompts::presetChoice(QStringLiteral("b"));

    QString caption;
    DialogAnswerer answerer([&](MyDialog *d) {
        caption = d->pushButton_2->text();
        if (action == QLatin1String("first"))
            QTest::mouseClick(d->pushButton, Qt::LeftButton);
        else if (action == QLatin1String("second"))
            QTest::mouseClick(d->pushButton_2, Qt::LeftButton);
        if (action == QLatin1String("nested")) {
            // A handler running in this dialog's loop asks its own question, answered "a".
            DialogAnswerer inner([](MyDialog *n) { QTest::mouseClick(n->pushButton, Qt::LeftButton); }, d);
            window->popup_choose(QStringLiteral("另一个问题"), kSuccess, QStringLiteral("确定"), QString());
            QCOMPARE(inner.dialogs, 1);
            QCOMPARE(window->choose_button, std::optional<QString>(QStringLiteral("a")));
        }
        if (action == QLatin1String("escape") || action == QLatin1String("nested"))
            QTest::keyClick(d, Qt::Key_Escape);
    });
    window->popup_choose(question, kSuccess, QStringLiteral("确定"), secondCaption);

    const std::optional<QString> want = expected.isNull() ? std::nullopt : std::optional<QString>(expected);
    QCOMPARE(window->choose_button, want);
    if (action == QLatin1String("preset")) {
        QCOMPARE(answerer.dialogs, 0);
        QCOMPARE(UiPrompts::pendingPresets(), 0);
    } else {
        QCOMPARE(answerer.dialogs, 1);
        QCOMPARE(caption, secondCaption);
        QCOMPARE(answerer.seen, window->frameGeometry().topLeft() + QPoint(520, 280));
        QVERIFY(!qobject_cast<MyDialog *>(QApplication::activeModalWidget()));
    }
}

void TestMainWindow::titleBarDotsMinimiseAndClose() {
    QTest::mouseClick(button("pushButton_3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window->isMinimized(), kMustHappenMs);
    window->showNormal();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isMinimized(), kMustHappenMs);
    QTest::mouseClick(button("pushButton_2"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), kMustHappenMs);
}

void TestMainWindow::overlayCoversAndFollowsTheWindow() {
    LoadingMask *mask = window->loading_mask;
    mask->show();
    mask->show();
    QTRY_VERIFY_WITH_TIMEOUT(mask->isVisible(), kMustHappenMs);
    QTRY_COMPARE_WITH_TIMEOUT(mask->geometry(), window->geometry(), kMustHappenMs);

    window->move(window->pos() + QPoint(60, 45));
    QTRY_COMPARE_WITH_TIMEOUT(mask->geometry(), window->geometry(), kMustHappenMs);

    mask->close(); // shown twice, closed once: hidden
    QTRY_VERIFY_WITH_TIMEOUT(!mask->isVisible(), kMustHappenMs);
}

void TestMainWindow::closingTheWindowHidesTheOverlay() {
    window->loading_mask->show();
    QTRY_VERIFY_WITH_TIMEOUT(window->loading_mask->isVisible(), kMustHappenMs);
    QTest::mouseClick(button("pushButton_2"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), kMustHappenMs);
    QVERIFY(!window->loading_mask->isVisible());
}

void TestMainWindow::throwingSlotLeavesOneRecordAndAUsableWindow() {
    QFile::remove(errorLogPath());
    connect(button("pushButton_9"), &QPushButton::clicked, window.get(),
            [] { throw std::runtime_error("处理失败"); });

    QTest::mouseClick(button("pushButton_9"), Qt::LeftButton);
    // The navigation connected before the failing slot has run; the button is not left pressed.
    QCOMPARE(window->ui->stackedWidget->currentIndex(), 4);
    QVERIFY(!button("pushButton_9")->isDown());

    QTest::mouseClick(button("pushButton_10"), Qt::LeftButton);
    QCOMPARE(window->ui->stackedWidget->currentIndex(), 5);
    verifyOnlyHighlighted("pushButton_10");

    QFile log(errorLogPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    const QRegularExpression record(QStringLiteral("^处理失败    (Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} "
                                                   "[ 123][0-9] \\d\\d:\\d\\d:\\d\\d \\d{4}\n\n$"));
    QVERIFY2(record.match(text).hasMatch(), qPrintable(text));
}

MOXU_GUI_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
