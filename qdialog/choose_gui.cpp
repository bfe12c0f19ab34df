#include "choose_gui.h"

#include <QHBoxLayout>
#include <QWidget>

namespace {
const char *const buttonStyle = "QPushButton{background-color: rgb(80, 77, 98);color: rgb(255, 255, 255);"
                                "border-radius: 4px;}"
                                "QPushButton:hover{background-color: #293047;}";
}

MyDialog::MyDialog(int x, int y, const QString &text, const QString &button1, const QString &button2,
                   const QString &image)
    : QDialog(nullptr), posX(x + OffsetX), posY(y + OffsetY), text_(text), button1_(button1),
      button2_(button2), image_(image) {
    initUI();
}

void MyDialog::initUI() {
    setObjectName("Dialog");
    setGeometry(posX, posY, 300, 200);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    frame = new QFrame(this);
    frame->setObjectName("frame");
    frame->setGeometry(0, 0, 300, 42);
    frame->setStyleSheet("background-color: rgba(0, 0, 0, 204);");
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto *headLayout = new QHBoxLayout(frame);
    label = new QLabel(frame);
    label->setObjectName("label");
    label->setStyleSheet("background-color: rgba(0, 0, 0, 0);");
    label->setTextFormat(Qt::RichText);
    label->setText("<html><head/><body><p align=\"center\"><span style=\" color:#ffffff;\">提示</span></p>"
                   "</body></html>");
    headLayout->addWidget(label);

    frame_2 = new QFrame(this);
    frame_2->setObjectName("frame_2");
    frame_2->setGeometry(0, 40, 301, 171);
    frame_2->setStyleSheet("background-color: rgb(249, 245, 245);");
    frame_2->setFrameShape(QFrame::StyledPanel);
    frame_2->setFrameShadow(QFrame::Raised);

    auto *questionArea = new QWidget(frame_2);
    questionArea->setObjectName("horizontalLayoutWidget");
    questionArea->setGeometry(0, 10, 300, 80);
    auto *questionLayout = new QHBoxLayout(questionArea);
    questionLayout->setContentsMargins(0, 0, 0, 0);
    label_2 = new QLabel(questionArea);
    label_2->setObjectName("label_2");
    label_2->setTextFormat(Qt::RichText);
    label_2->setWordWrap(true);
    label_2->setText(
        QStringLiteral("<html><head/><body><p align=\"center\">%1</p></body></html>").arg(text_));
    questionLayout->addWidget(label_2);

    auto *buttonArea = new QWidget(frame_2);
    buttonArea->setObjectName("horizontalLayoutWidget_2");
    buttonArea->setGeometry(31, 100, 241, 51);
    auto *buttonLayout = new QHBoxLayout(buttonArea);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    pushButton = new QPushButton(buttonArea);
    pushButton->setObjectName("pushButton");
    pushButton_2 = new QPushButton(buttonArea);
    pushButton_2->setObjectName("pushButton_2");
    const QString captions[] = {button1_, button2_};
    QPushButton *buttons[] = {pushButton, pushButton_2};
    for (int i = 0; i < 2; ++i) {
        buttons[i]->setMinimumHeight(30);
        buttons[i]->setCursor(Qt::PointingHandCursor);
        buttons[i]->setStyleSheet(buttonStyle);
        buttons[i]->setText(captions[i]);
        buttonLayout->addWidget(buttons[i]);
    }

    connect(pushButton, &QPushButton::clicked, this, [this] { sendEditContent("a"); });
    connect(pushButton_2, &QPushButton::clicked, this, [this] { sendEditContent("b"); });
    // Enter answers with the focused button, so the dialog opens with the first one focused.
    pushButton->setFocus();
}

void MyDialog::sendEditContent(const QString &answer) {
    emit mySignal(answer);
    close();
}
