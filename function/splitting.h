#pragma once
// Splitting a text into the pieces that detection rates one by one, and the
// running score shown for the whole text.
#include <QString>
#include <QStringList>

// Cuts at each of , ， ? ？ ! ！ ； ; 。 taken alone. The separators belong to no
// piece and no piece is dropped: separators side by side, at the start or at the
// end give empty pieces. A text without a separator is one piece.
QStringList splitAtPunctuation(const QString &text);

// Runs of `width` code points, then always one more piece with the rest, which is
// empty when the length is a multiple of the width. Throws std::invalid_argument
// for a width below 1.
QStringList splitByWidth(const QString &text, int width);

// sum / pieces rounded to two decimals from the exact value of the double
// quotient, an exact half going to the even last digit (68.625 gives 68.62).
// Throws std::invalid_argument for fewer than one piece.
double runningScore(double sum, int pieces);

// The shortest decimal that reads back as the same double, always with at least
// one decimal: 85.0, 42.5, 66.67, 0.0.
QString scoreText(double score);
