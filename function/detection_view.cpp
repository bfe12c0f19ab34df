#include "detection_view.h"

#include "repeat_label.h"
#include "splitting.h"

// The document must read back as the very same plain text: Qt's reader drops a
// bare line feed even under pre-wrap, so a line break goes in as <br />.
QString escapeHtmlText(const QString &text, bool quotes) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += quotes ? QStringLiteral("&quot;") : QStringLiteral("\"");
            break;
        case u'\'':
            out += quotes ? QStringLiteral("&#39;") : QStringLiteral("'");
            break;
        case u'\n':
            out += QStringLiteral("<br />");
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {
QString scoreColour(double score) {
    const QString label = detection::repeatLabel(score);
    if (label == detection::kLightRepeat)
        return QStringLiteral("rgb(0, 150,136)");
    if (label == detection::kMediumRepeat)
        return QStringLiteral("rgb(255, 164, 2)");
    return QStringLiteral("rgb(255, 0, 0)");
}
} // namespace

QString scoreRichText(double score) {
    return QStringLiteral(
               "<html><head/><body><p><span style=\" font-size:24pt;font-weight:400;color:%1\">%2%</span>"
               "</p></body></html>")
        .arg(scoreColour(score), scoreText(score));
}

QString scoreBeforeRichText(const QString &caption, double before) {
    return QStringLiteral("<html><head/><body><p>%1<span style=\" color:%2\">%3%</span> → </p></body></html>")
        .arg(escapeHtmlText(caption), scoreColour(before), scoreText(before));
}

QString markedPieceHtml(const QString &text, qsizetype at, const QString &piece) {
    return QStringLiteral(
               "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
               "\"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
               "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
               "p, li { white-space: pre-wrap; }\n"
               "</style></head><body style=\" font-family:'SimSun'; font-size:14px; font-weight:400; "
               "font-style:normal;\">\n"
               "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
               "-qt-block-indent:0; text-indent:0px;\">") +
           escapeHtmlText(text.left(at)) +
           QStringLiteral("<span style=\" font-size:11pt; color:#aa0000;\">") + escapeHtmlText(piece) +
           QStringLiteral("</span>") + escapeHtmlText(text.mid(at + piece.size())) +
           QStringLiteral("</p></body></html>");
}
