#pragma once
// The record of one detection run, kept so that it can be exported, and the
// self-contained HTML report made from it: the date, the split, the score, the
// table of rated pieces and the whole text with each rated piece coloured by its
// label. Every text from the article or the service is escaped, so an article
// holding markup shows as text.
#include <QDateTime>
#include <QString>
#include <map>
#include <optional>

struct DetectionReportRow {
    QString keyword;               // the piece as the service named it, as the table shows it
    std::optional<int> percentage; // the whole-number rating, when the reply had one
    QString label;                 // 少量重复, 中等重复 or 严重重复
};

struct DetectionReport {
    QDateTime started;
    QString text;                           // the text the run split, as it was sent
    std::optional<int> width;               // nothing: split at punctuation
    double score = 0;                       // the running score last shown
    std::map<int, DetectionReportRow> rows; // by piece index
};

// The report as one UTF-8 HTML document with no external resource.
QString detectionReportHtml(const DetectionReport &report);

// "&", "<", ">", '"' and "'" as entities, a line feed as <br />.
QString escapeReportText(const QString &text);

// Writes `bytes` to `path` through QSaveFile: the old file or the whole new one,
// never half. False, with the reason in *error when given, when the file cannot be written.
bool saveFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);
