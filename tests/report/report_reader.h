#pragma once
// Reads an exported detection report back the way a reader sees it: the HTML is
// laid out by QTextDocument, and the test looks at the visible text, the table
// and the formats of the characters instead of at the markup.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <memory>

struct ReadReport {
    std::unique_ptr<QTextDocument> document = std::make_unique<QTextDocument>();
    QString plain;
    int textStart = -1;           // where the whole text begins, after its heading
    QList<QStringList> tableRows; // without the header row
    QList<QColor> labelColours;   // the text colour of each row's label cell

    QString wholeText() const { return textStart < 0 ? QString() : plain.mid(textStart); }
    // The format of the character at `offset` into the whole text.
    QTextCharFormat formatInText(int offset) const {
        QTextCursor cursor(document.get());
        cursor.setPosition(textStart + offset + 1);
        return cursor.charFormat();
    }
};

inline QString cellText(QTextTable *table, int row, int column) {
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

inline ReadReport readReport(const QString &html) {
    ReadReport read;
    read.document->setHtml(html);
    read.plain = read.document->toPlainText();
    for (QTextBlock block = read.document->begin(); block.isValid(); block = block.next()) {
        if (block.text() == QStringLiteral("检测全文") && block.next().isValid()) {
            read.textStart = block.next().position();
            break;
        }
    }
    const QList<QTextFrame *> frames = read.document->rootFrame()->childFrames();
    for (QTextFrame *frame : frames) {
        auto *table = qobject_cast<QTextTable *>(frame);
        if (!table)
            continue;
        for (int row = 1; row < table->rows(); ++row) {
            QStringList cells;
            for (int column = 0; column < table->columns(); ++column)
                cells << cellText(table, row, column);
            read.tableRows << cells;
            QTextCursor label = table->cellAt(row, table->columns() - 1).firstCursorPosition();
            label.movePosition(QTextCursor::NextCharacter);
            read.labelColours << label.charFormat().foreground().color();
        }
        break;
    }
    return read;
}

inline int rowsLabelled(const ReadReport &read, const QString &label) {
    int count = 0;
    for (const QStringList &row : read.tableRows)
        count += row.value(3) == label;
    return count;
}
