#include "label_fit.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QtMath>
#include <algorithm>

namespace {
// Coverage below about 5% of a pixel is not seen, even as white on the dark title bar.
constexpr int kFaintest = 12;
} // namespace

std::optional<TextInk> richTextInk(const QString &html, const QFont &font) {
    QTextDocument document;
    document.setDefaultFont(font);
    // A label lays its rich text out without the document's margin.
    document.setDocumentMargin(0);
    document.setHtml(html);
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

bool fitTextInside(QLabel *label, const QString &sampleHtml, const QStringList &families) {
    QStringList candidates{label->font().family()};
    const QStringList installed = QFontDatabase().families();
    for (const QString &family : families)
        if (installed.contains(family) && !candidates.contains(family))
            candidates.append(family);

    const int height = label->height();
    for (const QString &family : candidates) {
        QFont font = label->font();
        font.setFamily(family);
        const std::optional<TextInk> ink = richTextInk(sampleHtml, font);
        if (!ink)
            continue;
        // A label centres its text's layout vertically, but puts a layout taller than
        // itself at its top; a negative margin lifts that top. The sums below are the
        // label's own, truncation included.
        const int inked = ink->last - ink->first + 1;
        const int margin = std::min((height - inked) / 2 - ink->first, 0);
        const int top =
            static_cast<int>(std::max((height - 2 * margin - ink->layoutHeight) / 2, 0.0) + margin);
        if (top + ink->first < 1 || top + ink->last > height - 2)
            continue;
        if (family != label->font().family())
            label->setFont(font);
        label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        label->setMargin(margin);
        // The margin widens the layout on every side; an indent gives a left-aligned text
        // its left edge back (a centred one keeps its centre as it is).
        if (label->alignment() & (Qt::AlignLeft | Qt::AlignLeading))
            label->setIndent(-margin);
        return true;
    }
    return false;
}
