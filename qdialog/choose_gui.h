#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>

// A modal question with two buttons. A button click emits mySignal with "a" (first) or "b" (second)
// and closes the dialog; Escape closes it without an answer.
class MyDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int OffsetX = 520;
    static constexpr int OffsetY = 280;

    MyDialog(int x, int y, const QString &text, const QString &button1, const QString &button2,
             const QString &image);

    void initUI();

    QFrame *frame = nullptr;
    QLabel *label = nullptr;
    QFrame *frame_2 = nullptr;
    QLabel *label_2 = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_2 = nullptr;

    int posX;
    int posY;
    QString text_;
    QString button1_;
    QString button2_;
    QString image_; // kept for the caller; the dialog draws no icon

signals:
    void mySignal(const QString &answer);

public slots:
    void sendEditContent(const QString &answer);
};
