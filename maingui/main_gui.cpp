#include "main_gui.h"

#include "file_drops.h"
#include "first_paint.h"
#include "label_fit.h"
#include "long_runs.h"
#include "program.h"
#include "uiprompts.h"

#include "Lib/WaterRippleProgressBar.h"
#include "function/error_log.h"
#include "function/failure.h"
#include "function/function_getinfo.h"
#include "function/settings.h"
#include "qdialog/choose_gui.h"
#include "qdialog/loading.h"
#include "qdialog/msg_gui.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QHeaderView>
#include <QIcon>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>

namespace {
// "border:none" is not in the described rules: a button whose sheet gives a background
// but no border is drawn by the platform style, and Fusion (Linux) then paints its own
// bevelled gradient from the colour with the alpha dropped, so the transparent and the
// 85% buttons came out black and the grey ones shaded and changing under the mouse.
// With a border rule the style sheet paints the flat, blended colour on every platform.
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

QString borderImage(const QString &file) {
    return QStringLiteral("border-image:url(icons/%1)").arg(file);
}

QString escaped(const QString &text) {
    return text.toHtmlEscaped();
}

QString titleHtml(const QString &title) {
    return QStringLiteral("<html><head/><body><p align=\"center\"><span style=\" "
                          "font-weight:600;\">%1</span></p></body></html>")
        .arg(title);
}

// Simplified Chinese families whose glyphs are short enough for the title bar at its sizes
// where the application's font is not (Droid Sans Fallback on Debian; the others on Windows).
const QStringList kCompactChineseFamilies = {QStringLiteral("Droid Sans Fallback"),
                                             QStringLiteral("WenQuanYi Micro Hei"),
                                             QStringLiteral("Microsoft YaHei"), QStringLiteral("SimHei")};
} // namespace

void ui(Myui *window) {
    Ui_MainWindow &form = *window->ui;
    form.pushButton->setStyleSheet(kAccountReset);
    for (QPushButton *button : {form.pushButton_4, form.pushButton_5, form.pushButton_11, form.pushButton_8,
                                form.pushButton_9, form.pushButton_10})
        button->setStyleSheet(kSidebarReset);
}

Myui::Myui() : QWidget(nullptr), ui(std::make_unique<Ui_MainWindow>()) {
    // The frameless flag goes on before the form is built: changing the flags of a built
    // window recreates it and restyles every child, which cost a third of the start-up.
    setWindowFlags(Qt::FramelessWindowHint);
    ui->setupUi(this);
    setFailureHandler(&Myui::catch_exceptions);

    // The answer is handled once the event loop runs, when the window is set up and shown.
    auto *update = new function_getinfo::BackendThread_update_getinfo();
    backend_update = update;
    connect(update, &Worker::data, this, &Myui::backend_update_sig);
    startWorker(update);

    ui->lineEdit->setPlaceholderText(QStringLiteral("请输入50字以内的文字"));
    setWindowTitle(QStringLiteral("墨序AI伪原创"));
    fitTitleBar();
    assignImages();
    show_liushui();

    bar = new WaterRippleProgressBar(this);
    bar->setMinimumSize(80, 220);
    ui->horizontalLayout_5->addWidget(bar);
    bar->hide();
    ui->label_16->hide();
    setupSameMarks();

    ui->label_5->setStyleSheet(QStringLiteral("border-image:url(icons/touxiang.png);min-width: 80px; "
                                              "min-height: 80px;max-width:80px; max-height: 80px;"
                                              "border-radius: 40px;"));

    banben = 4.02;
    verify_code.clear();
    session.reset();
    choose_button.reset();

    loading_mask = new LoadingMask(this, QStringLiteral("icons/loading.gif"));

    loadRememberedLogin();

    connect(ui->pushButton_2, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->pushButton_3, &QPushButton::clicked, this, &QWidget::showMinimized);

    attachSignupValidators();

    ::ui(this);

    connect(ui->pushButton, &QPushButton::clicked, this, &Myui::grzx);
    connect(ui->pushButton_4, &QPushButton::clicked, this, &Myui::danpian);
    connect(ui->pushButton_5, &QPushButton::clicked, this, &Myui::plwyc);
    connect(ui->pushButton_11, &QPushButton::clicked, this, &Myui::ycdjc);
    connect(ui->pushButton_8, &QPushButton::clicked, this, &Myui::guanwang);
    connect(ui->pushButton_9, &QPushButton::clicked, this, &Myui::lxwm);
    connect(ui->pushButton_10, &QPushButton::clicked, this, &Myui::gy);
    connect(ui->pushButton_7, &QPushButton::clicked, this, &Myui::register_gui);
    connect(ui->pushButton_6, &QPushButton::clicked, this, &Myui::login_gui);
    connect(ui->pushButton_33, &QPushButton::clicked, this, &Myui::verify);
    connect(ui->pushButton_24, &QPushButton::clicked, this, &Myui::register_);
    connect(ui->pushButton_13, &QPushButton::clicked, this, &Myui::login);
    connect(ui->pushButton_12, &QPushButton::clicked, this, &Myui::liuyan);
    connect(ui->pushButton_15, &QPushButton::clicked, this, &Myui::zhuanhuan);
    connect(ui->pushButton_64, &QPushButton::clicked, this, &Myui::back_zhuanhuan);
    followWordCount();
    connect(ui->pushButton_32, &QPushButton::clicked, ui->textEdit, &QTextEdit::clear);
    connect(ui->pushButton_62, &QPushButton::clicked, this, &Myui::copy_n_content);
    connect(ui->pushButton_66, &QPushButton::clicked, this, &Myui::dpdaochu);
    connect(ui->pushButton_63, &QPushButton::clicked, this, &Myui::similarity);
    connect(ui->pushButton_65, &QPushButton::clicked, this, &Myui::original);
    connect(ui->pushButton_16, &QPushButton::clicked, this, &Myui::y_directory);
    connect(ui->pushButton_17, &QPushButton::clicked, this, &Myui::n_directory);
    connect(ui->pushButton_14, &QPushButton::clicked, this, &Myui::piliang);
    connect(ui->pushButton_26, &QPushButton::clicked, this, &Myui::cancel_zh);
    connect(ui->pushButton_27, &QPushButton::clicked, this, &Myui::cleartextBrowser);
    setupBatchResume();
    setupPieceRewrite();
    connect(ui->pushButton_19, &QPushButton::clicked, this, &Myui::yuanchuangjiance);
    connect(ui->pushButton_21, &QPushButton::clicked, this, &Myui::cancel_jc);
    connect(ui->pushButton_20, &QPushButton::clicked, this, &Myui::clear_jc_textBrowser);
    connect(ui->tableWidget_2, &QTableWidget::cellClicked, this, &Myui::xianshi);
    connect(ui->pushButton_report, &QPushButton::clicked, this, &Myui::export_jc_report);
    installFileDrops(this);
    for (QTextEdit *edit : {ui->textEdit, ui->textEdit_9, ui->textEdit_10, ui->textEdit_5})
        breakLongRunsAnywhere(edit);
    // After the overlay's filter, which keeps the window's paints to itself.
    afterFirstPaint(this, [this] { finishStartup(); });

    if (windowConstructionProbe)
        windowConstructionProbe(*this);
}

Myui::~Myui() {
    delete msg_d.data();
}

void Myui::assignImages() {
    ui->label->setPixmap(QPixmap(QStringLiteral("icons/t_logo.png")));
    ui->label->setScaledContents(true);
    ui->label_3->setStyleSheet(borderImage(QStringLiteral("公告.png")));
    const std::pair<QPushButton *, const char *> icons[] = {
        {ui->pushButton_4, "danpian.png"},
        {ui->pushButton_5, "piliang.png"},
        {ui->pushButton_11, "yuanchuangdujiance.png"},
        {ui->pushButton_8, "moxuaiguanwang.png"},
        {ui->pushButton_9, "lianxiwomen.png"},
        {ui->pushButton_10, "guanyu.png"},
    };
    for (const auto &[button, file] : icons)
        button->setIcon(QIcon(QStringLiteral("icons/") + QLatin1String(file)));
    const std::pair<QLabel *, QString> borderImages[] = {
        {ui->label_17, QStringLiteral("用户名.png")},   {ui->label_18, QStringLiteral("等级.png")},
        {ui->label_33, QStringLiteral("用户状态.png")}, {ui->label_19, QStringLiteral("会员时间.png")},
        {ui->label_36, QStringLiteral("会员积分.png")},
    };
    for (const auto &[label, file] : borderImages)
        label->setStyleSheet(borderImage(file));
    ui->label_59->setAlignment(Qt::AlignCenter);

    // The form carries the compiled default address; the links follow the setting.
    const QString base = escaped(serviceSettings().baseUrl);
    ui->label_50->setText(
        QStringLiteral("<html><head/><body><p><span style=\" font-size:11pt;\">墨序AI官网:</span>"
                       "<a href=\"%1\"><span style=\" font-size:11pt; text-decoration: underline; "
                       "color:#0000ff;\">%1</span></a></p></body></html>")
            .arg(base));
    ui->label_62->setText(QStringLiteral("<html><head/><body><p><a href=\"%1/forgetpwd\"><span style=\" "
                                         "text-decoration: underline; color:#0000ff;\">忘记密码？</span></a>"
                                         "</p></body></html>")
                              .arg(base));
}

// The contact page's pictures, which the first picture of the window does not show: Qt
// decodes a style sheet's picture as it polishes the widget, hidden or not, so these cost
// the start-up their decoding and about 1.5 MB before anything was on the screen.
void Myui::finishStartup() {
    if (startupFinished)
        return;
    startupFinished = true;
    ui->label_59->setPixmap(QPixmap(QStringLiteral("icons/lunbo.png")));
    ui->label_56->setStyleSheet(borderImage(QStringLiteral("网站.png")));
    ui->label_57->setStyleSheet(borderImage(QStringLiteral("邮箱.png")));
    ui->label_58->setStyleSheet(borderImage(QStringLiteral("合作.png")));
    ui->label_40->setStyleSheet(borderImage(QStringLiteral("公众号.jpg")));
    ui->label_77->setStyleSheet(borderImage(QStringLiteral("企业微信.jpg")));
}

void Myui::show_liushui() {
    tableWidget = new QTableWidget(ui->page);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setGeometry(100, 250, 800, 325);
    tableWidget->setStyleSheet(QStringLiteral("QTableWidget{background-color: rgb(255, 255, 255);"
                                              "border:0.5px solid rgb(200,200,200);border-radius:2px;}"));
    tableWidget->setColumnCount(4);
    tableWidget->setRowCount(10);
    tableWidget->setHorizontalHeaderLabels({QStringLiteral("使用功能"), QStringLiteral("类型事件"),
                                            QStringLiteral("操作时间"), QStringLiteral("类型状态")});
    tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->hide();

    label_table_msg = new QLabel(ui->page);
    label_table_msg->setObjectName(QStringLiteral("label_39"));
    label_table_msg->setGeometry(370, 600, 300, 16);
    label_table_msg->setStyleSheet(QStringLiteral("background-color: rgb(249, 245, 245);"));
    label_table_msg->setText(QStringLiteral("更多流水数据请在网站个人中心页面查看"));
}

// ---- navigation --------------------------------------------------------------------------

void Myui::setTitle(const QString &title) {
    ui->label_biaoti->setText(titleHtml(title));
}

void Myui::fitTitleBar() {
    fitTextInside(ui->label_sycs_2, ui->label_sycs_2->text(), kCompactChineseFamilies);
    // The titles are centred paragraphs; a centred label keeps them centred when its layout widens.
    ui->label_biaoti->setAlignment(Qt::AlignCenter);
    // Every page title, bold, so that the title keeps its place from page to page.
    fitTextInside(ui->label_biaoti,
                  titleHtml(QStringLiteral("个人中心单篇模式批量伪原创原创度检测联系我们关于软件")),
                  kCompactChineseFamilies);
}

void Myui::showPage(QPushButton *button, int index, const QString &title) {
    finishStartup(); // a page opened before the window was first painted
    ::ui(this);
    ui->stackedWidget->setCurrentIndex(index);
    setTitle(title);
    button->setStyleSheet(kHighlight);
}

void Myui::grzx() {
    ::ui(this);
    setTitle(QStringLiteral("个人中心"));
    ui->pushButton->setStyleSheet(kHighlight);
    refreshAccount();
    ui->stackedWidget->setCurrentIndex(0);
}

void Myui::danpian() {
    showPage(ui->pushButton_4, 2, QStringLiteral("单篇模式"));
}

void Myui::plwyc() {
    showPage(ui->pushButton_5, 1, QStringLiteral("批量伪原创"));
}

void Myui::ycdjc() {
    showPage(ui->pushButton_11, 3, QStringLiteral("原创度检测"));
}

void Myui::guanwang() {
    QDesktopServices::openUrl(QUrl(serviceSettings().baseUrl));
}

void Myui::lxwm() {
    showPage(ui->pushButton_9, 4, QStringLiteral("联系我们"));
}

void Myui::gy() {
    showPage(ui->pushButton_10, 5, QStringLiteral("关于软件"));
}

// ---- dragging ----------------------------------------------------------------------------

void Myui::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragPosition = event->globalPos() - frameGeometry().topLeft();
    event->accept();
}

void Myui::mouseMoveEvent(QMouseEvent *event) {
    if (event->buttons() != Qt::LeftButton || !dragPosition) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    move(event->globalPos() - *dragPosition);
    event->accept();
}

// ---- popups ------------------------------------------------------------------------------

void Myui::popup_msg(const QString &text, const QString &image) {
    const QPoint corner = frameGeometry().topLeft();
    // Only the last toast stays: the previous one goes at once, even before its time is up.
    if (WinForm *previous = msg_d.data()) {
        previous->hide();
        previous->deleteLater();
    }
    msg_d = new WinForm(corner.x(), corner.y(), text, image);
    msg_d->show();
}

void Myui::popup_choose(const QString &text, const QString &image, const QString &button1,
                        const QString &button2) {
    choose_button.reset();
    choose_button = UiPrompts::choose([&]() -> std::optional<QString> {
        const QPoint corner = frameGeometry().topLeft();
        QPointer<MyDialog> dialog = new MyDialog(corner.x(), corner.y(), text, button1, button2, image);
        // This dialog's own answer, so that one given meanwhile in a nested dialog never stands for it.
        std::optional<QString> answer;
        connect(dialog, &MyDialog::mySignal, this, &Myui::getDialogSignal);
        connect(dialog, &MyDialog::mySignal, dialog, [&answer](const QString &given) { answer = given; });
        dialog->exec();
        delete dialog.data();
        return answer;
    });
}

void Myui::getDialogSignal(const QString &answer) {
    choose_button = answer;
}

// ---- failures ----------------------------------------------------------------------------

void Myui::catch_exceptions(const QString &kind, const QString &text, const QString &trace) {
    Q_UNUSED(kind)
    Q_UNUSED(trace)
    appendErrorLog(handlerRecord(text, QDateTime::currentDateTime()));
}
