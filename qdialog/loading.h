#pragma once

#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMovie>
#include <QString>

// A translucent grey veil with a spinner laid over its parent window while a request runs.
// It filters the parent's events so that it follows the parent and hides when the parent closes.
// show() and close() deliberately hide QWidget's: call them through a LoadingMask pointer.
class LoadingMask : public QMainWindow {
    Q_OBJECT
public:
    LoadingMask(QWidget *parent, const QString &gifPath);

    void show();
    void close();
    void moveWithParent();

    QMovie *movie() const { return movie_; }
    QLabel *label() const { return label_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMovie *movie_ = nullptr;
    QLabel *label_ = nullptr;
};
