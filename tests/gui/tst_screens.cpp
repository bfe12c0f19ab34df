// Saves a picture of the whole window for every page to build/screens/, to be looked at.
#include "gui_test_main.h"
#include "maingui/main_gui.h"
#include "support/timing.h"

class TestScreens : public QObject {
    Q_OBJECT
private slots:
    void everyPage();
};

void TestScreens::everyPage() {
    const QString folder = QStringLiteral(MOXU_BINARY_DIR "/screens");
    QVERIFY(QDir().mkpath(folder));
    Myui window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kMustHappenMs));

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

MOXU_GUI_TEST_MAIN(TestScreens)
#include "tst_screens.moc"
