#pragma once
// The title bar's labels are 15 and 16 pixels high, less than the line height of most
// CJK fonts at the sizes they show, and a label draws rich text that does not fit from
// its top, so the bottom of the glyphs was cut. These keep the label's geometry and the
// text's size and choose where, and in which family, the text is drawn.
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

class QLabel;

struct TextInk {
    int first; // pixel rows from the top of the laid-out text, both inked
    int last;
    qreal layoutHeight;
};

// The rows that rich text inks when laid out in `font` as a label lays it out; nothing
// when it inks none.
std::optional<TextInk> richTextInk(const QString &html, const QFont &font);

// Draws `label`'s text in the label's own font family if `sampleHtml` fits inside it with
// a clear pixel row above and below, else in the first of `families` that is installed
// and fits, and moves the text so that its ink sits in the middle. Where no family fits
// at the text's size, the label's text and font take the largest smaller size that does.
// Returns false, and leaves the label as it was, when nothing fits.
bool fitTextInside(QLabel *label, const QString &sampleHtml, const QStringList &families);

// Widens `label` to the right as far as its text needs, keeping its left edge, and no
// further than the part of its parent the window shows: the detection score is drawn
// at 24 pt, wider than its label's 91 pixels ("68.57%" lost its "%"). Never narrows it.
void widenRightToText(QLabel *label);

// Widens a label as widenRightToText does, for a text that is one figure in one font and
// changes with every row of a run (the running detection score): laying the rich text out
// for its width cost more than the rest of the row. A figure no wider in `figureFont` than
// one the label was fitted for whole, at its present geometry and font, needs no layout.
class FigureFit {
public:
    void widen(QLabel *label, const QString &figure, const QFont &figureFont);

private:
    QRect fittedGeometry;
    QFont fittedLabelFont;
    QFont fittedFigureFont;
    qreal widest = -1; // the advance of the widest figure fitted whole; none yet below 0
};
