#include "detection_report.h"

#include "detection_view.h"

#include "repeat_label.h"
#include "splitting.h"
#include "text_file.h"
#include "utf8.h"

#include <QList>
#include <stdexcept>

namespace {
struct LabelLook {
    const char *text;       // the label's own colour, as the window's table shows it
    const char *background; // a light tint, so the marked text stays readable
};

LabelLook lookOf(const QString &label) {
    if (label == detection::kLightRepeat)
        return {"rgb(0, 150, 136)", "#d9f2ef"};
    if (label == detection::kMediumRepeat)
        return {"rgb(255, 164, 2)", "#ffecc7"};
    return {"rgb(255, 0, 0)", "#ffd4d4"};
}

struct Span {
    qsizetype start;
    qsizetype length;
};

// Where each piece of the run lies in its text, in the order of their indices.
// Both splits keep every character in order: the punctuation split drops one
// separator after each piece but the last, the width split drops nothing.
QList<Span> pieceSpans(const QString &text, const std::optional<int> &width) {
    QList<Span> spans;
    qsizetype at = 0;
    if (!width) {
        for (const QString &piece : splitAtPunctuation(text)) {
            spans.append({at, piece.size()});
            at += piece.size() + 1;
        }
        return spans;
    }
    QStringList pieces;
    try {
        pieces = splitByWidth(text, *width);
    } catch (const std::invalid_argument &) {
        return spans; // no run is made with such a width; the text stays unmarked
    }
    for (const QString &piece : pieces) {
        spans.append({at, piece.size()});
        at += piece.size();
    }
    return spans;
}

QString markedText(const DetectionReport &report) {
    const QList<Span> spans = pieceSpans(report.text, report.width);
    QString out;
    qsizetype done = 0;
    for (int i = 0; i < spans.size(); ++i) {
        const auto row = report.rows.find(i);
        if (row == report.rows.end() || spans[i].length == 0)
            continue;
        const LabelLook look = lookOf(row->second.label);
        out += escapeReportText(report.text.mid(done, spans[i].start - done));
        out += QStringLiteral("<span style=\"background-color:%1;\" title=\"%2\">")
                   .arg(QLatin1String(look.background), escapeReportText(row->second.label));
        out += escapeReportText(report.text.mid(spans[i].start, spans[i].length));
        out += QStringLiteral("</span>");
        done = spans[i].start + spans[i].length;
    }
    out += escapeReportText(report.text.mid(done));
    return out;
}

QString splitDescription(const std::optional<int> &width) {
    if (!width)
        return QStringLiteral("按符号拆分检测");
    return QStringLiteral("按字符拆分检测，每段 %1 字").arg(*width);
}
} // namespace

QString escapeReportText(const QString &text) {
    return escapeHtmlText(text, true);
}

QString detectionReportHtml(const DetectionReport &report) {
    int light = 0, medium = 0, heavy = 0;
    QString rows;
    for (const auto &[index, row] : report.rows) {
        if (row.label == detection::kLightRepeat)
            ++light;
        else if (row.label == detection::kMediumRepeat)
            ++medium;
        else
            ++heavy;
        const QString percentage =
            row.percentage ? QStringLiteral("%1%").arg(*row.percentage) : QStringLiteral("—");
        rows += QStringLiteral("<tr><td align=\"center\">%1</td><td>%2</td><td align=\"center\">%3</td>"
                               "<td align=\"center\"><span style=\"color:%4;\">%5</span></td></tr>\n")
                    .arg(QString::number(index + 1), escapeReportText(row.keyword), percentage,
                         QLatin1String(lookOf(row.label).text), escapeReportText(row.label));
    }
    const int pieces = int(pieceSpans(report.text, report.width).size());

    QString html;
    html += QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\" />\n"
        "<title>原创度检测报告</title>\n"
        "<style type=\"text/css\">\n"
        // Sizes in points: when printed to PDF, Qt reads pixels as the printer's own dots.
        "body { font-family: 'Noto Sans CJK SC', 'Microsoft YaHei', 'SimSun', sans-serif; font-size: 10.5pt; "
        "color: #252525; margin: 18pt; }\n"
        "h1 { font-size: 16pt; } h2 { font-size: 13pt; margin-top: 18pt; }\n"
        "table { border-collapse: collapse; width: 100%; }\n"
        "th, td { border: 1px solid #c8c8c8; padding: 3pt 6pt; }\n"
        "th { background-color: #f9f5f5; }\n"
        ".text { white-space: pre-wrap; line-height: 1.7; }\n"
        "</style></head><body>\n"
        "<h1>原创度检测报告</h1>\n");
    html += QStringLiteral("<p>检测时间：%1</p>\n")
                .arg(escapeReportText(report.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    html += QStringLiteral("<p>拆分方式：%1</p>\n").arg(escapeReportText(splitDescription(report.width)));
    const QString scoreLabel = detection::repeatLabel(report.score);
    html += QStringLiteral("<p>整篇原创评分：<span style=\"color:%1; font-size:24pt;\">%2%</span> "
                           "<span style=\"color:%1;\">%3</span></p>\n")
                .arg(QLatin1String(lookOf(scoreLabel).text), scoreText(report.score), scoreLabel);
    html += QStringLiteral("<p>共 %1 段，已检测 %2 段：少量重复 %3 段，中等重复 %4 段，严重重复 %5 段</p>\n")
                .arg(pieces)
                .arg(int(report.rows.size()))
                .arg(light)
                .arg(medium)
                .arg(heavy);
    html += QStringLiteral(
        "<h2>逐段结果</h2>\n"
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">\n"
        "<tr><th width=\"8%\">序号</th><th width=\"64%\">内容</th><th width=\"12%\">原创度</th>"
        "<th width=\"16%\">结果</th></tr>\n");
    html += rows;
    html += QStringLiteral("</table>\n<p>");
    for (const QString &label : {detection::kLightRepeat, detection::kMediumRepeat, detection::kHeavyRepeat})
        html += QStringLiteral("<span style=\"background-color:%1;\">&nbsp;%2&nbsp;</span> ")
                    .arg(QLatin1String(lookOf(label).background), label);
    html += QStringLiteral("</p>\n<h2>检测全文</h2>\n<p class=\"text\" style=\"white-space:pre-wrap;\">");
    html += markedText(report);
    // Nothing after the text, not even a line end: Qt reads it into the last paragraph.
    html += QStringLiteral("</p></body></html>");
    return html;
}

bool saveFileAtomically(const QString &path, const QByteArray &bytes, QString *error) {
    return saveBinaryFile(path, bytes, error);
}
