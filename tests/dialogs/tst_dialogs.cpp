#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QImageReader>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QWindow>
#include <memory>

#include "qdialog/choose_gui.h"
#include "qdialog/loading.h"
#include "qdialog/msg_gui.h"
#include "support/timing.h"

namespace {
const QString passStyle = "border-image:url(icons/通过.png)";
const QString failStyle = "border-image:url(icons/不通过.png)";

QString iconPath(const QString &name) {
    return QStringLiteral(MOXU_SOURCE_DIR "/icons/") + name;
}

void saveScreen(QWidget *w, const QString &name) {
    const QString dir = QStringLiteral(MOXU_BINARY_DIR "/screens");
    QDir().mkpath(dir);
    QString file = name;
    file.replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
    w->grab().save(dir + "/" + file + ".png");
}

QString plainText(const QString &richText) {
    QTextDocument doc;
    doc.setHtml(richText);
    return doc.toPlainText();
}

// Clicks where a user would: the event goes to whichever top-level window lies at that screen point.
void clickOnScreen(const QPoint &global) {
    QWindow *target = QGuiApplication::topLevelAt(global);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFromGlobal(global));
}

struct OverlayFixture {
    QMainWindow window;
    QPushButton *button;
    LoadingMask *mask;

    explicit OverlayFixture(const QString &gif) {
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(120, 90, 480, 320);
        button = new QPushButton("按钮");
        window.setCentralWidget(button);
        mask = new LoadingMask(&window, gif);
        window.show();
    }
};
} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QApplication::setFont(QFont("Noto Sans CJK SC", 9));
        // The image styles name icons/ relative to the working directory, as in the program:
        // work in a scratch folder holding the two toast icons, wherever the test is started.
        QVERIFY(scratch.isValid());
        QVERIFY(QDir(scratch.path()).mkpath("icons"));
        for (const QString name : {"通过.png", "不通过.png"})
            QVERIFY(QFile::copy(iconPath(name), scratch.filePath("icons/" + name)));
        QVERIFY(QDir::setCurrent(scratch.path()));
    }

    void toastLook_data();
    void toastLook();
    void toastClosesWhenTimerRunsOut();
    void dialogLook_data();
    void dialogLook();
    void dialogButtons_data();
    void dialogButtons();
    void dialogKeys_data();
    void dialogKeys();
    void overlayCoversParent();
    void overlayFollowsParent_data();
    void overlayFollowsParent();
    void overlaySwallowsClicks();
    void overlayShowTwiceCloseOnce();
    void overlayHidesWhenParentCloses();
    void overlayAnimates();
    void overlayWithoutAnimationFile();
    void pictures_data();
    void pictures();

private:
    QTemporaryDir scratch;
};

void TestDialogs::toastLook_data() {
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("iconDrawn");
    QTest::newRow("success at the screen corner")
        << QPoint(0, 0) << "登录成功" << passStyle << "登录成功" << true;
    QTest::newRow("failure further in") << QPoint(150, 60) << "网络错误" << failStyle << "网络错误" << true;
    QTest::newRow("markup takes effect")
        << QPoint(40, 40) << "第一行<br>第二行" << failStyle << "第一行\n第二行" << true;
    QTest::newRow("missing icon file leaves the square empty") << QPoint(0, 0) << "已保存"
                                                               << "border-image:url(icons/missing.png)"
                                                               << "已保存" << false;
}

void TestDialogs::toastLook() {
    QFETCH(QPoint, origin);
    QFETCH(QString, text);
    QFETCH(QString, image);
    QFETCH(QString, shown);
    QFETCH(bool, iconDrawn);
    WinForm toast(origin.x(), origin.y(), text, image);

    QCOMPARE(toast.geometry(), QRect(origin.x() + 908, origin.y() + 21, 300, 65));
    QVERIFY(toast.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(toast.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(!toast.parent());

    QCOMPARE(toast.centralWidget(), toast.base_widget);
    QCOMPARE(toast.base_widget->objectName(), QString("base_widget"));
    QCOMPARE(toast.main_widget->parentWidget(), toast.base_widget);
    QCOMPARE(toast.main_widget->styleSheet(), QString("QWidget{background-color:rgb(255,255,255);}"));

    QCOMPARE(toast.lb_icon->geometry(), QRect(14, 14, 36, 36));
    QCOMPARE(toast.lb_icon->styleSheet(), image);
    QCOMPARE(toast.lb->geometry(), QRect(56, 5, 254, 55));
    QCOMPARE(toast.lb->textFormat(), Qt::RichText);
    QVERIFY(toast.lb->wordWrap());
    QVERIFY(toast.lb->alignment() & Qt::AlignVCenter);
    QCOMPARE(plainText(toast.lb->text()), shown);

    QCOMPARE(toast.graphicsEffect(), toast.effect_shadow);
    QCOMPARE(toast.effect_shadow->offset(), QPointF(0, 1));
    QCOMPARE(toast.effect_shadow->blurRadius(), 20.0);
    QCOMPARE(toast.effect_shadow->color(), QColor(Qt::gray));

    toast.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toast, kMustHappenMs));
    QCOMPARE(toast.geometry().topLeft(), QPoint(origin.x() + 908, origin.y() + 21));
    const QImage icon = toast.lb_icon->grab().toImage();
    // Inside the icon's disc, above its mark, against the corner that the picture leaves clear.
    QCOMPARE(icon.pixel(18, 5) != icon.pixel(0, 0), iconDrawn);
    // Around the white panel the window is see-through except for the soft shadow.
    const QImage shot = toast.grab().toImage();
    QCOMPARE(shot.pixelColor(150, 32), QColor(Qt::white));
    const int shadow = qAlpha(shot.pixel(4, 32));
    QVERIFY2(shadow > 0 && shadow < 255, qPrintable(QString::number(shadow)));
    saveScreen(&toast, QString("toast_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
}

void TestDialogs::toastClosesWhenTimerRunsOut() {
    WinForm toast(0, 0, "已复制", passStyle);
    QCOMPARE(toast.timer->parent(), &toast);
    QCOMPARE(toast.timer->interval(), 5000);
    QVERIFY(toast.timer->isSingleShot());
    QVERIFY(toast.timer->isActive());
    toast.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toast, kMustHappenMs));

    QVERIFY(QMetaObject::invokeMethod(toast.timer, "timeout"));
    QTRY_VERIFY_WITH_TIMEOUT(!toast.isVisible(), kMustHappenMs);

    // And the real timer, shortened, does the same on its own.
    WinForm second(0, 0, "已复制", passStyle);
    second.show();
    second.timer->start(30);
    QTRY_VERIFY_WITH_TIMEOUT(!second.isVisible(), kMustHappenMs);
}

void TestDialogs::dialogLook_data() {
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("shown");
    QTest::newRow("at the screen corner") << QPoint(0, 0) << "确定退出吗？"
                                          << "确定退出吗？";
    QTest::newRow("further in, with markup") << QPoint(200, 100) << "文件已存在<br>是否覆盖？"
                                             << "文件已存在\n是否覆盖？";
}

void TestDialogs::dialogLook() {
    QFETCH(QPoint, origin);
    QFETCH(QString, question);
    QFETCH(QString, shown);
    MyDialog dialog(origin.x(), origin.y(), question, "确定", "取消", failStyle);

    QCOMPARE(dialog.geometry(), QRect(origin.x() + 520, origin.y() + 280, 300, 200));
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!dialog.parent());
    QCOMPARE(dialog.image_, failStyle);

    const struct {
        const char *name;
        QRect geometry;
    } frames[] = {{"frame", QRect(0, 0, 300, 42)}, {"frame_2", QRect(0, 40, 301, 171)}};
    for (const auto &f : frames) {
        auto *w = dialog.findChild<QFrame *>(f.name);
        QVERIFY2(w, f.name);
        QCOMPARE(w->geometry(), f.geometry);
    }
    QCOMPARE(dialog.frame->styleSheet(), QString("background-color: rgba(0, 0, 0, 204);"));
    QCOMPARE(dialog.frame_2->styleSheet(), QString("background-color: rgb(249, 245, 245);"));
    QCOMPARE(plainText(dialog.findChild<QLabel *>("label")->text()), QString("提示"));

    auto *questionLabel = dialog.findChild<QLabel *>("label_2");
    QVERIFY(questionLabel);
    QCOMPARE(questionLabel->textFormat(), Qt::RichText);
    QVERIFY(questionLabel->wordWrap());
    QCOMPARE(plainText(questionLabel->text()), shown);

    const struct {
        const char *name;
        const char *caption;
    } buttons[] = {{"pushButton", "确定"}, {"pushButton_2", "取消"}};
    for (const auto &b : buttons) {
        auto *button = dialog.findChild<QPushButton *>(b.name);
        QVERIFY2(button, b.name);
        QCOMPARE(button->text(), QString(b.caption));
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(button->minimumHeight() >= 30);
    }

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, kMustHappenMs));
    saveScreen(&dialog, QString("dialog_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
}

void TestDialogs::dialogButtons_data() {
    QTest::addColumn<QString>("button2");
    QTest::addColumn<int>("clicked");
    QTest::addColumn<QString>("answer");
    QTest::newRow("first button answers a") << "取消" << 0 << "a";
    QTest::newRow("second button answers b") << "取消" << 1 << "b";
    QTest::newRow("blank second button still answers b") << "" << 1 << "b";
}

void TestDialogs::dialogButtons() {
    QFETCH(QString, button2);
    QFETCH(int, clicked);
    QFETCH(QString, answer);
    MyDialog dialog(0, 0, "是否继续？", "继续", button2, passStyle);
    QSignalSpy answers(&dialog, &MyDialog::mySignal);
    bool openWhenAnswered = false;
    connect(&dialog, &MyDialog::mySignal, this, [&] { openWhenAnswered = dialog.isVisible(); });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, kMustHappenMs));

    QPushButton *button = clicked == 0 ? dialog.pushButton : dialog.pushButton_2;
    QVERIFY(button->isVisible());
    QVERIFY(button->width() > 30);
    QCOMPARE(button->text(), clicked == 0 ? QString("继续") : button2);
    QTest::mouseClick(button, Qt::LeftButton);

    QCOMPARE(answers.count(), 1);
    QCOMPARE(answers.at(0).at(0).toString(), answer);
    QVERIFY(openWhenAnswered); // the caller has the answer before the dialog's loop ends
    QVERIFY(!dialog.isVisible());
}

void TestDialogs::dialogKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("answers");
    QTest::newRow("Enter answers with the focused first button") << int(Qt::Key_Return) << QStringList{"a"};
    QTest::newRow("keypad Enter does the same") << int(Qt::Key_Enter) << QStringList{"a"};
    QTest::newRow("Escape closes without an answer") << int(Qt::Key_Escape) << QStringList{};
}

void TestDialogs::dialogKeys() {
    QFETCH(int, key);
    QFETCH(QStringList, answers);
    MyDialog dialog(0, 0, "是否继续？", "继续", "取消", passStyle);
    QSignalSpy spy(&dialog, &MyDialog::mySignal);
    QStringList given;

    // Run it the way the window does: modally, in a nested loop, with the key typed meanwhile.
    QTimer::singleShot(0, &dialog, [&] {
        QVERIFY(QTest::qWaitForWindowActive(&dialog, kMustHappenMs));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget *>(dialog.pushButton),
                                  kMustHappenMs);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    });
    QTimer::singleShot(5000, &dialog, [&] { dialog.done(-1); }); // a safety net, never reached when it works
    const int result = dialog.exec();

    QVERIFY(result != -1);
    for (const auto &args : spy)
        given << args.at(0).toString();
    QCOMPARE(given, answers);
    QVERIFY(!dialog.isVisible());
}

void TestDialogs::overlayCoversParent() {
    OverlayFixture f(iconPath("loading.gif"));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window, kMustHappenMs));
    QVERIFY(!f.mask->isVisible());
    QCOMPARE(f.mask->parentWidget(), &f.window);
    QVERIFY(f.mask->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(f.mask->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(f.mask->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(f.mask->centralWidget()->objectName(), QString("background"));
    QCOMPARE(f.mask->centralWidget()->styleSheet(),
             QString("QWidget#background{background-color: rgba(46,46,46, 50%);}"));
    QCOMPARE(f.mask->label()->size(), QSize(60, 60));
    QVERIFY(f.mask->label()->hasScaledContents());
    QCOMPARE(f.mask->label()->movie(), f.mask->movie());

    f.mask->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.mask, kMustHappenMs));
    QTRY_COMPARE_WITH_TIMEOUT(f.mask->geometry(), f.window.geometry(), kMustHappenMs);
    // The spinner sits in the middle of the veil.
    const QRect spinner(f.mask->label()->mapTo(f.mask, QPoint(0, 0)), f.mask->label()->size());
    QCOMPARE(spinner.center(), f.mask->rect().center());
    saveScreen(f.mask, "overlay");
}

void TestDialogs::overlayFollowsParent_data() {
    QTest::addColumn<QRect>("moved");
    QTest::newRow("moved") << QRect(300, 200, 480, 320);
    QTest::newRow("resized") << QRect(120, 90, 640, 400);
    QTest::newRow("moved and resized") << QRect(40, 30, 360, 240);
}

void TestDialogs::overlayFollowsParent() {
    QFETCH(QRect, moved);
    OverlayFixture f(iconPath("loading.gif"));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window, kMustHappenMs));
    f.mask->show();
    QTRY_COMPARE_WITH_TIMEOUT(f.mask->geometry(), f.window.geometry(), kMustHappenMs);

    f.window.setGeometry(moved);
    QTRY_COMPARE_WITH_TIMEOUT(f.window.geometry(), moved, kMustHappenMs);
    QTRY_COMPARE_WITH_TIMEOUT(f.mask->geometry(), moved, kMustHappenMs);

    // A hidden parent leaves the overlay where it was.
    f.window.hide();
    f.mask->moveWithParent();
    QCOMPARE(f.mask->geometry(), moved);
}

void TestDialogs::overlaySwallowsClicks() {
    OverlayFixture f(iconPath("loading.gif"));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window, kMustHappenMs));
    QSignalSpy clicks(f.button, &QPushButton::clicked);
    const QPoint onButton = f.button->mapToGlobal(f.button->rect().center());

    // Without the overlay the same click reaches the button, so the check below can fail.
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::topLevelAt(onButton), f.window.windowHandle(), kMustHappenMs);
    clickOnScreen(onButton);
    QCOMPARE(clicks.count(), 1);

    f.mask->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.mask, kMustHappenMs));
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::topLevelAt(onButton), f.mask->windowHandle(), kMustHappenMs);
    clickOnScreen(onButton);
    QCOMPARE(clicks.count(), 1);

    f.mask->close();
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::topLevelAt(onButton), f.window.windowHandle(), kMustHappenMs);
    clickOnScreen(onButton);
    QCOMPARE(clicks.count(), 2);
}

void TestDialogs::overlayShowTwiceCloseOnce() {
    OverlayFixture f(iconPath("loading.gif"));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window, kMustHappenMs));
    f.mask->show();
    f.mask->show();
    QTRY_COMPARE_WITH_TIMEOUT(f.mask->geometry(), f.window.geometry(), kMustHappenMs);
    f.mask->close();
    QVERIFY(!f.mask->isVisible());
    f.mask->close(); // hiding a hidden overlay changes nothing
    QVERIFY(!f.mask->isVisible());
    f.mask->show();
    QVERIFY(f.mask->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(f.mask->geometry(), f.window.geometry(), kMustHappenMs);
}

void TestDialogs::overlayHidesWhenParentCloses() {
    OverlayFixture f(iconPath("loading.gif"));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window, kMustHappenMs));
    f.mask->show();
    QVERIFY(f.mask->isVisible());

    QVERIFY(f.window.close());
    QVERIFY(!f.window.isVisible());
    QVERIFY(!f.mask->isVisible());
}

void TestDialogs::overlayAnimates() {
    OverlayFixture f(iconPath("loading.gif"));
    QMovie *movie = f.mask->movie();
    QVERIFY(movie->isValid());
    QVERIFY(movie->frameCount() > 1);
    QCOMPARE(movie->state(), QMovie::Running); // started at creation, before any show

    // The spinner is drawn on a transparent background so only the veil shows around it.
    const QImage frame = movie->currentImage();
    QVERIFY(frame.hasAlphaChannel());
    QCOMPARE(qAlpha(frame.pixel(0, 0)), 0);

    f.mask->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.mask, kMustHappenMs));
    const int first = movie->currentFrameNumber();
    QTRY_VERIFY_WITH_TIMEOUT(movie->currentFrameNumber() != first, kMustHappenMs);
    QVERIFY(!f.mask->label()->movie()->currentPixmap().isNull());
}

void TestDialogs::overlayWithoutAnimationFile() {
    OverlayFixture f(QDir::current().filePath("icons/no-such.gif"));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window, kMustHappenMs));
    f.mask->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.mask, kMustHappenMs));
    QTRY_COMPARE_WITH_TIMEOUT(f.mask->geometry(), f.window.geometry(), kMustHappenMs);
    QVERIFY(!f.mask->movie()->isValid());
    QVERIFY(f.mask->movie()->currentPixmap().isNull());
    const QImage shot = f.mask->label()->grab().toImage();
    QVERIFY(!shot.isNull());
    QTest::qWait(100); // let the movie's timer, if any, run
    f.mask->close();
    QVERIFY(!f.mask->isVisible());
}

void TestDialogs::pictures_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    const QSize icon(64, 64);
    for (const char *name :
         {"t_logo.png", "公告.png", "danpian.png", "piliang.png", "yuanchuangdujiance.png",
          "moxuaiguanwang.png", "lianxiwomen.png", "guanyu.png", "用户名.png", "等级.png", "用户状态.png",
          "会员时间.png", "会员积分.png", "网站.png", "邮箱.png", "合作.png", "通过.png", "不通过.png"})
        QTest::newRow(name) << QString::fromUtf8(name) << icon;
    QTest::newRow("lunbo.png") << "lunbo.png" << QSize(851, 101);
    QTest::newRow("公众号.jpg") << "公众号.jpg" << QSize(258, 258);
    QTest::newRow("企业微信.jpg") << "企业微信.jpg" << QSize(258, 258);
    QTest::newRow("touxiang.png") << "touxiang.png" << QSize(80, 80);
    QTest::newRow("loading.gif") << "loading.gif" << QSize(60, 60);
}

// Every picture the window loads by name is there and decodes.
void TestDialogs::pictures() {
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QImageReader reader(iconPath(file));
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
