// Saves a picture of the whole window for every page to build/screens/, to be looked at,
// and probes the pixels of the frame whose look depends on the widget style.
#include "gui_test_main.h"
#include "maingui/label_fit.h"
#include "maingui/main_gui.h"
#include "support/timing.h"

namespace {
QString rgbText(QColor colour) {
    return QStringLiteral("rgb(%1, %2, %3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

bool looksLike(QColor actual, QColor expected, int tolerance) {
    return qAbs(actual.red() - expected.red()) <= tolerance &&
           qAbs(actual.green() - expected.green()) <= tolerance &&
           qAbs(actual.blue() - expected.blue()) <= tolerance;
}

// What the window shows at a point of one of its widgets.
QColor shownAt(QWidget *window, const QWidget *widget, QPoint local) {
    return window->grab().toImage().pixelColor(widget->mapTo(window, local));
}

// Black with the given alpha laid over an opaque grey level. The style sheet parser reads
// 85% as 216 and 80% as 204 of 255.
int blackOver(int under, int alpha) {
    return qRound(under * (255 - alpha) / 255.0);
}

QColor grey(int level) {
    return QColor(level, level, level);
}

// Empty when the window shows about the expected colour there, else what it shows.
QString shownDiffers(QWidget *window, const QWidget *widget, QPoint local, QColor expected) {
    const QColor shown = shownAt(window, widget, local);
    if (looksLike(shown, expected, 2))
        return QString();
    return QStringLiteral("%1 at (%2, %3) of %4, expected %5 ")
        .arg(rgbText(shown))
        .arg(local.x())
        .arg(local.y())
        .arg(widget->objectName(), rgbText(expected));
}

// Puts Qt's pointer on a point of a widget, as the platform reports one: the window is
// entered, then the pointer moves. Only the events of the real pointer, which other tests
// on the same display move, are left out; a window off the screen gets none.
void pointAt(QWidget *window, const QWidget *widget, QPoint local) {
    const QPoint inWindow = widget->mapTo(window, local);
    if (!window->underMouse()) {
        QEnterEvent enter(inWindow, inWindow, window->mapToGlobal(inWindow));
        QApplication::sendEvent(window->windowHandle(), &enter);
    }
    QTest::mouseMove(window->windowHandle(), inWindow);
}

// The rows of a label in the window's picture that hold ink: pixels that differ from
// the title bar's colour beside the label.
QList<int> inkRows(QWidget *window, const QLabel *label) {
    const QImage shot = window->grab().toImage();
    const QPoint origin = label->mapTo(window, QPoint(0, 0));
    const QColor background = shot.pixelColor(origin.x() - 2, origin.y() + label->height() / 2);
    QList<int> rows;
    for (int y = 0; y < label->height(); ++y)
        for (int x = 0; x < label->width(); ++x)
            if (!looksLike(shot.pixelColor(origin + QPoint(x, y)), background, 12)) {
                rows.append(y);
                break;
            }
    return rows;
}
} // namespace

class TestScreens : public QObject {
    Q_OBJECT
private slots:
    void everyPage();
    void sidebarButtonsAtRestAndHovered();
    void darkButtonsAreGreyOverTheirBackground();
    void loginTabsAreFlatAndTranslucent();
    void aLabelTooLowForTheSizeGetsASmallerOne();
    void aLabelNoFontFitsIsLeftAsItWas();

private:
    void checkTitleLabels(Myui &window, const char *page);
};

void TestScreens::checkTitleLabels(Myui &window, const char *page) {
    for (const QLabel *label : {window.ui->label_sycs_2, window.ui->label_biaoti}) {
        const QList<int> rows = inkRows(&window, label);
        QVERIFY2(!rows.isEmpty(), page);
        const QString where = QStringLiteral("%1 on %2: ink in rows %3 to %4 of %5")
                                  .arg(label->objectName(), QLatin1String(page))
                                  .arg(rows.first())
                                  .arg(rows.last())
                                  .arg(label->height());
        QVERIFY2(rows.first() > 0 && rows.last() < label->height() - 1, qPrintable(where));
    }
}

void TestScreens::everyPage() {
    const QString folder = QStringLiteral(MOXU_BINARY_DIR "/screens");
    QVERIFY(QDir().mkpath(folder));
    Myui window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kMustHappenMs));
    checkTitleLabels(window, "the start");
    if (QTest::currentTestFailed())
        return;

    const struct {
        QPushButton *button;
        int index;
        const char *file;
    } pages[] = {
        {window.ui->pushButton, 0, "0_user_centre.png"},    {window.ui->pushButton_5, 1, "1_batch.png"},
        {window.ui->pushButton_4, 2, "2_single_input.png"}, {window.ui->pushButton_11, 3, "3_detection.png"},
        {window.ui->pushButton_9, 4, "4_contact.png"},      {window.ui->pushButton_10, 5, "5_about.png"},
    };
    for (const auto &page : pages) {
        QTest::mouseClick(page.button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window.ui->stackedWidget->currentIndex(), page.index, kMustHappenMs);
        const QString path = folder + QLatin1Char('/') + QLatin1String(page.file);
        QVERIFY2(window.grab().save(path), qPrintable(path));
        checkTitleLabels(window, page.file);
        if (QTest::currentTestFailed())
            return;
    }

    window.danpian();
    window.ui->stackedWidget_3->setCurrentIndex(1);
    const QString result = folder + QStringLiteral("/2_single_result.png");
    QVERIFY2(window.grab().save(result), qPrintable(result));

    // The start state: nothing highlighted.
    Myui fresh;
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh, kMustHappenMs));
    QVERIFY(fresh.grab().save(folder + QStringLiteral("/0_start.png")));
}

void TestScreens::sidebarButtonsAtRestAndHovered() {
    Myui window;
    window.move(-3000, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kMustHappenMs));
    QPushButton *batch = window.ui->pushButton_5;
    QPushButton *account = window.ui->pushButton;
    const auto pointAtPage = [&] {
        pointAt(&window, window.ui->stackedWidget, QPoint(500, 500));
        QVERIFY(!batch->underMouse() && !account->underMouse());
    };
    const auto pointAtButton = [&](QPushButton *button) {
        pointAt(&window, button, QPoint(button->width() / 2, button->height() / 2));
        QVERIFY(button->underMouse());
    };

    // Away from the text and the icon, and inside where a bevel would lie; a flat fill is
    // the same near the top and near the bottom.
    const QPoint nearTop(12, 6), nearBottom(12, batch->height() - 7);
    const auto both = [&](QColor expected) {
        return shownDiffers(&window, batch, nearTop, expected) +
               shownDiffers(&window, batch, nearBottom, expected);
    };
    pointAtPage();
    const QColor sidebar(37, 37, 37);
    QString problem = shownDiffers(&window, window.ui->frame, QPoint(100, 5), sidebar);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    problem = both(sidebar);
    QVERIFY2(problem.isEmpty(), qPrintable("transparent at rest: " + problem));

    // The account button and the title bar lie over the window's rgb(245, 245, 245).
    problem = shownDiffers(&window, account, QPoint(12, 6), grey(blackOver(245, 216)));
    QVERIFY2(problem.isEmpty(), qPrintable("account button: " + problem));
    problem = shownDiffers(&window, window.ui->frame_head, QPoint(400, 10), grey(blackOver(245, 204)));
    QVERIFY2(problem.isEmpty(), qPrintable("title bar: " + problem));

    const QColor grey76(76, 76, 76);
    pointAtButton(batch);
    problem = both(grey76);
    QVERIFY2(problem.isEmpty(), qPrintable("hovered: " + problem));
    pointAtButton(account);
    problem = shownDiffers(&window, account, QPoint(12, 6), grey76);
    QVERIFY2(problem.isEmpty(), qPrintable("account button hovered: " + problem));

    // Highlighted: the same grey, whether the pointer is on it or not.
    window.plwyc();
    pointAtButton(batch);
    problem = both(grey76);
    QVERIFY2(problem.isEmpty(), qPrintable("highlighted under the pointer: " + problem));
    pointAtPage();
    problem = both(grey76);
    QVERIFY2(problem.isEmpty(), qPrintable("highlighted: " + problem));
}

void TestScreens::darkButtonsAreGreyOverTheirBackground() {
    Myui window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kMustHappenMs));
    window.danpian();
    const struct {
        QPushButton *button;
        int subPage;
    } buttons[] = {{window.ui->pushButton_15, 0}, {window.ui->pushButton_62, 1}};
    for (const auto &[button, subPage] : buttons) {
        window.ui->stackedWidget_3->setCurrentIndex(subPage);
        const QColor under = shownAt(&window, button, QPoint(-3, button->height() / 2));
        const QColor dark(blackOver(under.red(), 216), blackOver(under.green(), 216),
                          blackOver(under.blue(), 216));
        const QString problem = shownDiffers(&window, button, QPoint(8, button->height() / 2), dark);
        QVERIFY2(problem.isEmpty(), qPrintable(button->objectName() + ": " + problem));
    }
}

void TestScreens::loginTabsAreFlatAndTranslucent() {
    Myui window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kMustHappenMs));
    // Each tab's colour laid over the tab row's rgb(249, 245, 245) by its alpha of 167,
    // the same at the top and the bottom of the tab: no bevel, no gradient.
    const auto over = [](int colour, int under) { return qRound((colour * 167 + under * 88) / 255.0); };
    const struct {
        QPushButton *tab;
        QColor colour;
    } tabs[] = {{window.ui->pushButton_6, QColor(101, 97, 94)},
                {window.ui->pushButton_7, QColor(204, 196, 192)}};
    for (const auto &[tab, colour] : tabs) {
        const QColor expected(over(colour.red(), 249), over(colour.green(), 245), over(colour.blue(), 245));
        for (const int y : {4, tab->height() - 5}) {
            const QString problem = shownDiffers(&window, tab, QPoint(10, y), expected);
            QVERIFY2(problem.isEmpty(), qPrintable(tab->objectName() + ": " + problem));
        }
    }
}

void TestScreens::aLabelTooLowForTheSizeGetsASmallerOne() {
    QWidget bar;
    bar.setStyleSheet(QStringLiteral("background-color: rgb(49, 49, 49);"));
    bar.resize(200, 40);
    auto *label = new QLabel(&bar);
    label->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 0);\ncolor: rgb(255, 255, 255);"));
    label->setGeometry(10, 10, 131, 12);
    const QString html = QStringLiteral("<p><span style=\" font-size:10pt;\">墨序AI伪原创v4.02</span></p>");
    label->setText(html);
    QVERIFY(fitTextInside(label, html, {QStringLiteral("Droid Sans Fallback")}));
    QVERIFY2(label->font().pointSizeF() < 10, qPrintable(QString::number(label->font().pointSizeF())));
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar, kMustHappenMs));
    const QList<int> rows = inkRows(&bar, label);
    QVERIFY(!rows.isEmpty());
    QVERIFY2(rows.first() > 0 && rows.last() < label->height() - 1,
             qPrintable(QStringLiteral("ink in rows %1 to %2").arg(rows.first()).arg(rows.last())));
}

void TestScreens::aLabelNoFontFitsIsLeftAsItWas() {
    QLabel label;
    label.setGeometry(0, 0, 131, 6);
    const QString html = QStringLiteral("<p><span style=\" font-size:10pt;\">墨序AI伪原创v4.02</span></p>");
    label.setText(html);
    const QFont before = label.font();
    QVERIFY(!fitTextInside(&label, html, {QStringLiteral("Droid Sans Fallback")}));
    QCOMPARE(label.font(), before);
    QCOMPARE(label.margin(), 0);
    QCOMPARE(label.indent(), -1);
}

MOXU_GUI_TEST_MAIN(TestScreens)
#include "tst_screens.moc"
