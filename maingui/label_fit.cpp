#include "label_fit.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>
#include <algorithm>

namespace {
// Coverage below about 5% of a pixel is not seen, even as white on the dark title bar.
constexpr int kFaintest = 12;

// The document a label makes of its rich text: no margin around the text.
void loadAsLabel(QTextDocument &document, const QString &html, const QFont &font) {
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    document.setHtml(html);
}
} // namespace

std::optional<TextInk> richTextInk(const QString &html, const QFont &font) {
    QTextDocument document;
    loadAsLabel(document, html, font);
    const QSizeF size = document.size();
    // Room above and below the layout for glyphs that reach past their line.
    const int pad = qCeil(size.height());
    QImage image(qCeil(size.width()) + 1, qCeil(size.height()) + 2 * pad,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.translate(0, pad);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
    }
    std::optional<TextInk> rows;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) > kFaintest) {
                if (!rows)
                    rows = TextInk{y - pad, y - pad, size.height()};
                rows->last = y - pad;
                break;
            }
    }
    return rows;
}

namespace {
// The margin that puts the ink in the middle of a label of `height`, or nothing when the
// label cannot show it with a clear row above and below. A label centres its text's
// layout vertically but puts a layout taller than itself at its top, which a negative
// margin lifts; the sums are the label's own, truncation included.
std::optional<int> centringMargin(const TextInk &ink, int height) {
    const int inked = ink.last - ink.first + 1;
    const int margin = std::min((height - inked) / 2 - ink.first, 0);
    const int top = static_cast<int>(std::max((height - 2 * margin - ink.layoutHeight) / 2, 0.0) + margin);
    if (top + ink.first < 1 || top + ink.last > height - 2)
        return std::nullopt;
    return margin;
}

// The same rich text with every character in the family and at the size of `font`. (The
// written text names the document's default font as well, so both are set everywhere.)
QString inFont(const QString &html, const QFont &font) {
    QTextDocument document;
    loadAsLabel(document, html, font);
    QTextCursor cursor(&document);
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setFontFamily(font.family());
    format.setFontPointSize(font.pointSizeF());
    cursor.mergeCharFormat(format);
    return document.toHtml();
}

// The size of the text's first character.
qreal firstPointSize(const QString &html, const QFont &font) {
    QTextDocument document;
    loadAsLabel(document, html, font);
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::NextCharacter);
    const qreal points = cursor.charFormat().fontPointSize();
    return points > 0 ? points : font.pointSizeF();
}

// Fits the label with the first family that shows the sample whole, at the text's own
// sizes or, given `points`, with all of it at that size.
bool fitWithFamilies(QLabel *label, const QString &sampleHtml, const QStringList &families,
                     std::optional<qreal> points) {
    for (const QString &family : families) {
        QFont font = label->font();
        font.setFamily(family);
        if (points)
            font.setPointSizeF(*points);
        const std::optional<TextInk> ink = richTextInk(points ? inFont(sampleHtml, font) : sampleHtml, font);
        if (!ink)
            continue;
        const std::optional<int> margin = centringMargin(*ink, label->height());
        if (!margin)
            continue;
        if (font != label->font())
            label->setFont(font);
        if (points && Qt::mightBeRichText(label->text()))
            label->setText(inFont(label->text(), font));
        label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        label->setMargin(*margin);
        // The margin widens the layout on every side; an indent gives a left-aligned text
        // its left edge back (a centred one keeps its centre as it is).
        if (label->alignment() & (Qt::AlignLeft | Qt::AlignLeading))
            label->setIndent(-*margin);
        return true;
    }
    return false;
}
} // namespace

bool fitTextInside(QLabel *label, const QString &sampleHtml, const QStringList &families) {
    QStringList candidates{label->font().family()};
    const QStringList installed = QFontDatabase().families();
    for (const QString &family : families)
        if (installed.contains(family) && !candidates.contains(family))
            candidates.append(family);

    if (fitWithFamilies(label, sampleHtml, candidates, std::nullopt))
        return true;
    // A screen of more dots per inch makes every point more pixels: the largest smaller
    // size that fits, down to what can still be read.
    constexpr qreal kSmallestPoints = 6;
    for (qreal points = firstPointSize(sampleHtml, label->font()) - 0.5; points >= kSmallestPoints;
         points -= 0.5)
        if (fitWithFamilies(label, sampleHtml, candidates, points))
            return true;
    return false;
}

void widenRightToText(QLabel *label) {
    constexpr int kClearOfBorder = 4;
    const QWidget *parent = label->parentWidget();
    const QWidget *window = label->window();
    const int shownRight = std::min(parent->width(), parent->mapFrom(window, QPoint(window->width(), 0)).x());
    const int room = shownRight - kClearOfBorder - label->x();
    const int needed = std::min(label->sizeHint().width(), room);
    if (needed > label->width())
        label->resize(needed, label->height());
}

void FigureFit::widen(QLabel *label, const QString &figure, const QFont &figureFont) {
    const qreal advance = QFontMetricsF(figureFont).horizontalAdvance(figure);
    const bool sameFit = widest >= 0 && label->geometry() == fittedGeometry &&
                         label->font() == fittedLabelFont && figureFont == fittedFigureFont;
    if (sameFit && advance <= widest)
        return;
    widenRightToText(label);
    fittedGeometry = label->geometry();
    fittedLabelFont = label->font();
    fittedFigureFont = figureFont;
    // A figure cut at the window's edge is fitted again next time, as the room may grow.
    if (label->sizeHint().width() > label->width())
        widest = -1;
    else
        widest = sameFit ? std::max(widest, advance) : advance;
}
