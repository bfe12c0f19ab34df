#pragma once
// The main window: a frameless 1208 x 799 window with a title bar, an account
// button, a sidebar, a notice bar and a page stack. Every page's handlers are
// methods of Myui; every widget is reached through `ui` by its object name.
#include "ui_main_interface.h"

#include "function/result_map.h"
#include "function/service_session.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class LoadingMask;
class WaterRippleProgressBar;
class Worker;
class QMouseEvent;
class WinForm;

class Myui : public QWidget {
    Q_OBJECT
public:
    Myui();
    ~Myui() override;

    // The form; public so that the page handlers' tests reach widgets as the handlers do.
    std::unique_ptr<Ui_MainWindow> ui;

    // ---- frame, navigation, popups --------------------------------------------------------
    double banben = 4.02;                    // the client's version, compared with the service's
    QString verify_code;                     // the last SMS code received
    std::shared_ptr<ServiceSession> session; // null until a login succeeds
    std::optional<QString> choose_button;    // "a", "b" or nothing: answer of the last choice dialog
    LoadingMask *loading_mask = nullptr;     // the busy overlay; a child of the window
    QPointer<WinForm> msg_d;                 // the toast shown last
    std::optional<QPoint> dragPosition;      // pointer offset from the frame's corner at the last left press

    // Shows a toast at the window's top right; a newer toast ends the previous one at once.
    void popup_msg(const QString &text, const QString &image);
    // Runs a modal two-button question; the answer is in choose_button afterwards.
    void popup_choose(const QString &text, const QString &image, const QString &button1,
                      const QString &button2);

    // Where uncaught failures of handlers and workers end up: one handler record in
    // info/error.log. Called on the failing thread; touches nothing but the log.
    static void catch_exceptions(const QString &kind, const QString &text, const QString &trace);

public slots:
    void getDialogSignal(const QString &answer);

    void grzx();
    void danpian();
    void plwyc();
    void ycdjc();
    void guanwang();
    void lxwm();
    void gy();

    // ---- page 0: user centre (login, registration, account display, feedback) --------------
public:
    QTableWidget *tableWidget = nullptr; // the usage table, shown once logged in
    QLabel *label_table_msg = nullptr;   // the note under it
    void show_liushui();
    // Fills the login form from userinfo.ini and the credential store; never fails the start.
    void loadRememberedLogin();
public slots:
    void login();
    void login_sig(const ResultMap &map);
    void grzx_sig(const ResultMap &map);
    void liuyan();
    void liuyan_sig(const ResultMap &map);

private:
    // A summary checked by the caller; rows past its list are emptied or kept.
    void fillAccountDisplay(const ResultMap &summary, bool emptyRowsPastList);
    void refreshAccount();
    void dropClearPassword(const QString &username);
    void releaseLogin();
    void releaseFeedback();

public:
    // ---- page 1: batch conversion ---------------------------------------------------------

    // ---- page 2: single-article conversion ------------------------------------------------
public:
    QPointer<Worker> backend;              // the latest worker of login, sign-up, SMS, feedback, conversion
    WaterRippleProgressBar *bar = nullptr; // the similarity gauge on the result page
    // How long a conversion may wait to connect and for each piece of reply data;
    // tests shorten it.
    static RequestLimits conversionLimits;
    QString aitongdao() const;
    QStringList checkBox_xz2() const;
public slots:
    void zhuanhuan();
    void zhuanhuan_sig(const ResultMap &map);
    void copy_n_content();
    void dpdaochu();
    void back_zhuanhuan();
    void similarity();

public:
    // ---- page 3: originality detection ----------------------------------------------------

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void showPage(QPushButton *button, int index, const QString &title);
    void setTitle(const QString &title);
    void assignImages();
};

// Gives the account button and the six sidebar buttons their reset style.
void ui(Myui *window);
