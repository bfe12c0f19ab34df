#pragma once
// The main window: a frameless 1208 x 799 window with a title bar, an account
// button, a sidebar, a notice bar and a page stack. Every page's handlers are
// methods of Myui; every widget is reached through `ui` by its object name.
#include "ui_main_interface.h"

#include "label_fit.h"

#include "function/batch_manifest.h"
#include "function/detection_report.h"
#include "function/originality_loop.h"
#include "function/piece_rewrite.h"
#include "function/result_map.h"
#include "function/service_session.h"

#include <QColor>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>

namespace function_zh {
class BackendThread_piliang;
}

class LoadingMask;
class WaterRippleProgressBar;
class Worker;
class QMouseEvent;
class QSpinBox;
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

    // ---- version check at start -----------------------------------------------------------
public:
    QPointer<Worker> backend_update; // the version worker, apart from `backend`
public slots:
    void backend_update_sig(const ResultMap &map);

    // ---- page 0: user centre (login, registration, account display, feedback) --------------
    // Sign-up with an SMS code.
public:
    // One step of the resend countdown, a second; tests run it faster.
    static std::chrono::milliseconds countdownTick;
    QString verify_phone;                 // the number the stored code was sent to
    QPointer<QObject> verify_source;      // the countdown whose tick stored the code
    QPointer<QObject> consumed_countdown; // the countdown whose code a registration used up
    void attachSignupValidators();
    // Sets, on each line edit in turn, the text, the placeholder and the style sheet
    // that are given; what is not given (nothing) stays as it is.
    void show_lineEdit_style(const std::optional<QString> &text, const std::optional<QString> &placeholder,
                             const std::optional<QString> &style, std::initializer_list<QLineEdit *> edits);
public slots:
    void login_gui();
    void register_gui();
    void verify();
    void verify_sig(const ResultMap &map);
    // `register` is a C++ keyword.
    void register_();
    void register_sig(const ResultMap &map);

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
    QSet<QString> passwordsStored; // user names a login has given the store a password for
    void releaseLogin();
    void releaseFeedback();

public:
    // ---- page 1: batch conversion ---------------------------------------------------------
public:
    QStringList y_list_data;     // the files chosen through the dialog, in its order
    QString n_dir;               // the folder chosen through the dialog
    QPointer<Worker> pl_backend; // the latest batch worker, until its run has ended
    QString aitongdao2() const;
    QStringList checkBox_xz() const;
public slots:
    void y_directory();
    void n_directory();
    void piliang();
    void piliang_sig(const ResultMap &map);
    void cancel_zh();
    void cleartextBrowser();

private:
    void appendBatchLog(const QString &paragraph);
    bool batchEverStarted = false;
    // From a start until the worker's thread has ended, after its last map: a second
    // run must not write the same folder or report into the same log meanwhile.
    bool batchRunning = false;

    // Resume, retry and cost, kept in the output folder's manifest.
public:
    QPushButton *pushButton_retryFailed = nullptr; // "重试失败"
    void setupBatchResume(); // creates the button; called once while the window is built
public slots:
    void retryFailed();
    void updateRetryButton();

private:
    // Leaves out the files converted before when the user goes on; false when none is left.
    bool chooseResume(QStringList &files, const QString &folder, bool checking);
    // `checkPieces` and `checkRounds`: the worst case of a run that checks what it wrote.
    bool batchCostAccepted(int fileCount, int checkPieces = 0, int checkRounds = 0);
    void logBatchPreamble();
    void beginBatchRecord(function_zh::BackendThread_piliang *worker, const QStringList &files,
                          const QString &folder);
    std::optional<QStringList> batchRetryFiles; // the files of a retry, until its start takes them
    QStringList batchSkipped;                   // left out as converted before, for the log and manifest
    QString batchCostLine;

    // Checking each result's originality, and improving it, as the run writes it.
public:
    QCheckBox *checkBox_batchCheck = nullptr; // "转换后检测原创度", off by default
    QSpinBox *spinBox_batchMinimum = nullptr; // the score each result must reach
    QSpinBox *spinBox_batchRounds = nullptr;  // rewrite rounds after the conversion
    void setupBatchCheck();                   // creates them; called once while the window is built

private:
    // The check the page asks for, or nothing when it is off; refuses with a toast (and
    // false) when it cannot run.
    bool batchCheckSettings(std::optional<rewriting::LoopSettings> *settings);
    // How many pieces the files' texts are cut into, as the check would cut them.
    static int checkPieceCount(const QStringList &files, const std::optional<int> &width);

    // ---- page 2: single-article conversion ------------------------------------------------
public:
    QPointer<Worker> backend;              // the latest worker of login, sign-up, SMS, feedback, conversion
    WaterRippleProgressBar *bar = nullptr; // the similarity gauge on the result page
    // How long a conversion may wait to connect and for each piece of reply data;
    // tests shorten it.
    static RequestLimits conversionLimits;
    QString aitongdao() const;
    QStringList checkBox_xz2() const;
    // Keeps label_39 at the input's length in code points, counted once edits pause.
    void followWordCount();
    // "标出相同内容": ticked, the similarity check also marks the runs both
    // result fields share; unticked, the check only sets the gauge.
    QCheckBox *checkBox_marks = nullptr;
    // Marks the common runs of the result fields' current texts; returns the
    // ratio of the same pass.
    double markSame();
    void clearSameMarks();
    void setupSameMarks(); // creates the box; called once while the window is built
    // The gauge shows the ratio of the fields' present texts: no edit since the check.
    bool sameCheckCurrent = false;
public slots:
    void zhuanhuan();
    void zhuanhuan_sig(const ResultMap &map);
    void copy_n_content();
    void dpdaochu();
    void back_zhuanhuan();
    void similarity();
    void sameMarksToggled(bool on);

public:
    // ---- page 3: originality detection ----------------------------------------------------
    QPointer<class BackendThread_jiance> jc_backend; // the latest detection worker started
    QString ycjc_radio() const;                      // "a": split at punctuation, "b": by width
public slots:
    void yuanchuangjiance();
    void jiance_sig(const ResultMap &map);
    void xianshi();
    void cancel_jc();
    void clear_jc_textBrowser();
    void original();
    void export_jc_report(); // "导出报告": the kept run as HTML or PDF

private:
    struct DetectionRun {
        std::shared_ptr<ServiceSession> session;
        QString text;
        std::optional<int> width;
    };
    bool jcEverCreated = false;
    // A start while the previous run is still finishing waits here, so that two
    // runs' rows never mix in the table.
    std::optional<DetectionRun> jcWaiting;
    // The started worker whose thread has not finished; compared, never dereferenced,
    // so it stays right whichever of its finished slots runs first.
    const QObject *jcRunning = nullptr;
    bool jcEndArrived = false; // the running run's code 0 or 400 has been shown
    // What the latest run produced, for its report; clearing the text drops it, and
    // the rest of that run's results are then no longer kept.
    DetectionReport jcReport;
    bool jcReportKept = false;
    bool jcExporting = false; // a report is being written; one export at a time
    void startDetection(const DetectionRun &run);
    void detectionFinished(const QObject *worker);
    double jcSum = 0;   // the whole percentages the running or last run has rated
    FigureFit scoreFit; // label_27's width for the running score

    // "改写重复部分": the last run's pieces below 70 rewritten and rated again.
public:
    QPushButton *pushButton_rewrite = nullptr;
    QPointer<class BackendThread_gaixie> gx_backend; // the latest rewrite worker started
    void setupPieceRewrite(); // creates the button; called once while the window is built
public slots:
    void gaixie();
    void gaixie_sig(const ResultMap &map);

private:
    struct PieceRewriteRun {
        QStringList pieces;                // the rated text's pieces, as its run cut them
        QList<qsizetype> starts;           // where each stood in that text
        QMap<int, qsizetype> lengthChange; // row -> new length - old, for the rows replaced
        double before = 0;                 // the score before the rewrite
        bool endArrived = false;
        bool edited = false;        // the first replacement opened the run's undo step
        QMap<int, QString> pending; // rewrites received, not yet in the text
    };
    std::optional<PieceRewriteRun> gxRun;
    const QObject *gxRunning = nullptr; // compared, never dereferenced
    QList<rewriting::Piece> flaggedPieces(const QStringList &all) const;
    void updateRewriteButton();
    void replaceRewrittenPiece(int row, const QString &text);
    void flushRewrites();
    class QTimer *gxFlush = nullptr;
    void rewriteFinished(const QObject *worker);
    void dropPieceRewrite();
    // label_23's own place and alignment while it shows a score change.
    std::optional<std::pair<QRect, Qt::Alignment>> label23Place;
    void showScoreChange(double before, double after);
    void hideScoreChange();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void showPage(QPushButton *button, int index, const QString &title);
    void setTitle(const QString &title);
    void fitTitleBar();
    void assignImages();
    void finishStartup();
    bool startupFinished = false;
};

// The colour of a piece's label in the detection table: the rewrite of a piece shows its
// new label as a run shows it.
QColor pieceLabelColour(const QString &label);

// Gives the account button and the six sidebar buttons their reset style.
void ui(Myui *window);
