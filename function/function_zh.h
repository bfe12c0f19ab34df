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

#include <QList>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace function_zh {

// The duplicate check before a batch run: flag 1 when a chosen file's result name (its
// title; a ".docx" title with ".txt" in place of ".docx") is the name of a ".txt" entry
// (file or folder) directly inside `folder`; `remaining` then
// lists the source folder + "/" + title of every other chosen file, in order, and is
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
inline const QString kBatchEndMessage = QStringLiteral("批量转换结束");

// Converts files one after another into an output folder.
//
// Error contract: everything that can go wrong with one file becomes a map and the
// run goes on with the next file.
//   {code 100, title, file_num, jindu, state} per file handled, with state
//     "无法读取的文本编码"  unreadable, no encoding named, or no decoder for it
//     "文章大小超过限制"    over 5000 code points, or a file over maxSourceBytes
//     a document refusal   a ".docx" that gives no text (kStateDocx..., article_source.h)
//     "转换超时"            the read time-out
//     "转换成功"            code 200; data.n_content written to n_dir/resultFileName(title)
//     the reply's msg      code 405 or 406; the source copied to the failure folder
//     "转换失败"            any other code; the source copied to the failure folder
//   {code 500, msg "服务器内部错误", title, y_content, n_dir}  HTTP status 500
//   {code 500, msg "转换失败", title, y_content, n_dir}  any other failure while the file
//     is requested and its result written: a worker record in info/error.log first
//   {code 0, msg "批量转换结束"} once after the last file, also after a stop.
// Every file report and failure report also carries ms, how long the file took.
// The receiver writes the failure copies of code 500 maps for text files; a document's
// copy is its original bytes, which only the worker holds, so the worker writes it
// before the map (receiverWritesFailureCopy). Nothing reaches the failure handler; at
// quit the run ends without further maps.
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
    // Files in flight at once, 1 to kMaxParallel; call before the worker starts.
    void setParallel(int count) { parallel = std::clamp(count, 1, kMaxParallel); }

protected:
    void work() override;

private:
    // What handling one file leaves to report: an error-log record, then at most one map
    // (none when the program is quitting).
    struct FileOutcome {
        QString errorRecord;
        std::optional<ResultMap> map;
    };
    FileOutcome convertFile(ServiceClient &client, const QString &path, int number, double progress) const;
    // convertFile, with the milliseconds it took as the map's ms.
    FileOutcome convertTimed(ServiceClient &client, const QString &path, int number, double progress) const;
    void report(const FileOutcome &outcome);
    void workInParallel(ServiceClient &client, const QList<double> &progress);

    const std::shared_ptr<ServiceSession> session;
    const QString aitd;
    const QString option_data5;
    const QString option_data11;
    const QString option_data12;
    const QStringList y_list_data;
    const QString n_dir;
    const RequestLimits limits;
    int parallel = 1;
};

} // namespace function_zh
