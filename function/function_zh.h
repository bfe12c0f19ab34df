#pragma once
// The conversion request shared by single and batch conversion, and the
// single-article worker.
//
// Error contract of function_zh::BackendThread: it emits exactly one map per run.
//   read time-out                          -> {code 304, msg "转换超时"}
//   HTTP status 500                        -> {code 500, msg "服务器内部错误"}
//   body that is not one JSON object       -> {code 500, msg "转换失败"}
//   any other failure of the request       -> a worker record in info/error.log,
//                                             then {code 500, msg "转换失败"}
//   a JSON object with any other status    -> the object unchanged
//   the program is quitting               -> nothing: no record, no map
// Nothing reaches the failure handler.
#include "batch_files.h"
#include "result_map.h"
#include "service_session.h"
#include "worker.h"

#include <QString>
#include <memory>

namespace function_zh {

// What get_zhuanhuan_data returns in place of a reply when a wait for reply data ran out.
inline const QString kTimeoutMarker = QStringLiteral("超时");

struct ConversionResult {
    ServiceReply reply; // meaningful only when not timed out
    QString marker;     // kTimeoutMarker after a read time-out, empty otherwise
    bool timedOut() const { return marker == kTimeoutMarker; }
};

// The request map: title (empty), aitd, content, in this order. Its texts are WTF-8
// (qstringToWtf8), so that the literal writer can escape a lone surrogate of the article.
ResultMap requestMap(const QString &aitd, const QString &content);

// Posts one conversion request through session, or through a plain client
// without cookies when session is null. The reply comes back unparsed whatever
// its status. A read time-out gives the marker; every other failure
// (ConnectionError, TLS, a bad request map, ...) propagates.
ConversionResult get_zhuanhuan_data(const std::shared_ptr<ServiceSession> &session,
                                    const ResultMap &dict_data, const QString &wzpb, const QString &bltp,
                                    const QString &qcbq, const QString &type_msg, RequestLimits limits = {});

// The same request through a given client (a session, or a plain client kept for a run).
ConversionResult get_zhuanhuan_data(ServiceClient &client, const ResultMap &dict_data, const QString &wzpb,
                                    const QString &bltp, const QString &qcbq, const QString &type_msg,
                                    RequestLimits limits = {});

class BackendThread : public Worker {
    Q_OBJECT
public:
    BackendThread(std::shared_ptr<ServiceSession> session, ResultMap dict_data, QString option_data4,
                  QString option_data9, QString option_data10, RequestLimits limits = {},
                  QObject *parent = nullptr);

protected:
    void work() override;

private:
    const std::shared_ptr<ServiceSession> session;
    const ResultMap dict_data;
    const QString option_data4;
    const QString option_data9;
    const QString option_data10;
    const RequestLimits limits;
    int parallel = 1;
};

} // namespace function_zh

// ---- batch conversion ---------------------------------------------------------------------

#include "article_source.h"
#include "batch_manifest.h"
#include "originality_loop.h"

#include <QList>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace function_zh {

// The duplicate check before a batch run: flag 1 when a chosen file's result name (its
// title; a ".docx" title with ".txt" in place of ".docx") is the name of a ".txt" entry
// (file or folder) directly inside `folder`; `remaining` then
// lists the path of every other chosen file, in order (whole paths: a retry can take
// files from several folders), and is
// empty when the flag is 0. Names compare with `sensitivity`, as the file system does.
struct DuplicateCheck {
    int flag = 0;
    QStringList remaining;
};
// The output folder cannot be listed (missing, not a folder, not readable).
class FolderUnreadableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// `paths` is not empty. Throws FolderUnreadableError.
DuplicateCheck duibi_txt(const QStringList &paths, const QString &folder,
                         Qt::CaseSensitivity sensitivity = fileNameCaseSensitivity());

// The file states of batch file reports.
inline const QString kStateUnreadable = QStringLiteral("无法读取的文本编码");
inline const QString kStateTooLong = QStringLiteral("文章大小超过限制");
inline const QString kStateTimedOut = QStringLiteral("转换超时");
inline const QString kStateConverted = QStringLiteral("转换成功");
inline const QString kStateFailed = QStringLiteral("转换失败");
// The conversion came back but checking or improving it failed: the file fails.
inline const QString kStateCheckFailed = QStringLiteral("检测原创度失败");

// The state of a converted file that was checked: "转换成功 · 原创度 81.3%", and
// "…%，未达到 70%" when it did not reach the minimum.
QString checkedState(const OriginalityRecord &record, double minimum);
inline const QString kBatchEndMessage = QStringLiteral("批量转换结束");

// Converts files into an output folder: the requests go out in list order, and a writer
// on the worker's own thread makes each result and failure copy durable, records it in
// the run's manifest when one is given, and only then reports the file, in list order.
// The requests run ahead of the writer by at most a few files.
//
// Error contract: everything that can go wrong with one file becomes a map and the
// run goes on with the next file.
//   {code 100, title, file_num, jindu, state, outcome[, copied]} per file handled, state
//     "无法读取的文本编码"  unreadable, no encoding named, or no decoder for it
//     "文章大小超过限制"    over 5000 code points, or a file over maxSourceBytes
//     a document refusal   a ".docx" that gives no text (kStateDocx..., article_source.h)
//     "转换超时"            the read time-out
//     "转换成功"            code 200; data.n_content written to n_dir/resultFileName(title)
//     the reply's msg      code 405 or 406; the source copied to the failure folder
//     "转换失败"            any other code; the source copied to the failure folder
//   {code 500, msg "服务器内部错误", title, y_content, n_dir, outcome[, copied]}  HTTP status 500
//   {code 500, msg "转换失败", title, y_content, n_dir, outcome[, copied]}  any other failure
//     while the file is requested and its result written: a worker record in
//     info/error.log first
//     "检测原创度失败"      with a check (setOriginalityCheck), a converted result whose
//                          check failed (a connection failure...); the source copied to
//                          the failure folder and a worker record in info/error.log
//     checkedState(...)     with a check, code 200 and the checked text written
//   {code 0, msg "批量转换结束"} once after the last file, also after a stop.
// `outcome` is "converted" or "failed" (the state's text never decides it); `copied` is
// true when a failure copy was written. The worker writes every failure copy, also
// those of code 500 maps (a text file's decoded text, a document's own bytes). An
// exception that escapes the handling of a file, on any of the request threads,
// reaches the failure handler and ends the run; at quit the run ends without further
// maps, after the results already received are written. Every file report and failure
// report also carries ms, how long the file's request and its handling took.
//
// With setParallel(n > 1) up to n files are requested at once; their maps still come
// in the order of the list, as if one file followed another. A stop sends no further
// file, and every file already in flight reports before the end map.
class BackendThread_piliang : public CancellableWorker {
    Q_OBJECT
public:
    BackendThread_piliang(std::shared_ptr<ServiceSession> session, QString aitd, QString option_data5,
                          QString option_data11, QString option_data12, QStringList y_list_data,
                          QString n_dir, RequestLimits limits = {}, QObject *parent = nullptr);

    static constexpr int kMaxParallel = 8;
    // How many handled files may wait for the writer before the requests pause.
    static constexpr int kWriterBacklog = 4;
    // Files in flight at once, 1 to kMaxParallel; call before the worker starts.
    void setParallel(int count) { parallel = std::clamp(count, 1, kMaxParallel); }
    // The run's manifest, begun and written on the worker's thread; call before it starts.
    // Once it cannot be written the run goes on without it and `manifestLost` says why.
    void setRecorder(std::shared_ptr<BatchRunRecorder> recorder) { this->recorder = std::move(recorder); }
    // Read once the run has ended.
    QString manifestLost() const;
    // Each converted result checked and improved on the request thread that converted it,
    // with the run's channel and options; needs a session. The settings' choice is the
    // run's own. Call before the worker starts.
    void setOriginalityCheck(const rewriting::LoopSettings &settings);

protected:
    // What handling one file leaves for the writer: what to write, an error-log record,
    // then at most one map (none when the program is quitting).
    struct FileOutcome {
        enum class Write { Nothing, Result, FailureCopy };
        Write write = Write::Nothing;
        QString text;         // the result's text
        ArticleSource source; // for the failure copy, also when the result cannot be written
        BatchOutcome outcome = BatchOutcome::Failed;
        std::optional<OriginalityRecord> originality;
        QString errorRecord;
        std::optional<ResultMap> map;
    };
    // Requests one file; runs on a request thread. Virtual so that a test can make it fail.
    virtual FileOutcome convertFile(ServiceClient &client, const QString &path, int number,
                                    double progress) const;
    void work() override;

private:
    // Writes what the outcome asks for and completes its map; returns the file written.
    QString settle(FileOutcome &outcome, int index);
    // Settles files in list order, records them with one flush and reports them; on the
    // worker's thread.
    void deliver(std::vector<std::pair<int, FileOutcome>> &group);
    void loseManifest(const QString &error);
    // A converted result checked and improved; on a request thread.
    FileOutcome checkedOutcome(ServiceClient &client, const QString &converted, const ArticleSource &source,
                               const std::function<FileOutcome(const QString &)> &fileReport) const;

    const std::shared_ptr<ServiceSession> session;
    const QString aitd;
    const QString option_data5;
    const QString option_data11;
    const QString option_data12;
    const QStringList y_list_data;
    const QString n_dir;
    const RequestLimits limits;
    int parallel = 1;
    std::shared_ptr<BatchRunRecorder> recorder;
    std::optional<rewriting::LoopSettings> check;
    mutable std::mutex lostLock;
    QString lostReason;
};

} // namespace function_zh
