#pragma once
// The large text inputs of the single page and the detection page (the form's
// QTextEdits "textEdit", "textEdit_9", "textEdit_10" and "textEdit_5"): a QTextEdit
// whose paste over the whole text is laid out once, in the layout the pasted text needs
// (long_runs.h). Every other paste, and everything else, is Qt's own.
#include <QTextEdit>

class TextInput : public QTextEdit {
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;

protected:
    void insertFromMimeData(const QMimeData *source) override;
};
