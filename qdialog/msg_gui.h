#pragma once

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <QWidget>

// A message with an icon at the top right of the main window that closes itself after five seconds.
// x and y are the main window's frame top-left corner; the toast places itself relative to it.
class WinForm : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int OffsetX = 908;
    static constexpr int OffsetY = 21;
    static constexpr int Width = 300;
    static constexpr int Height = 65;
    static constexpr int LifetimeMs = 5000;

    WinForm(int x, int y, const QString &text, const QString &image);

    void setup_ui();
    void add_shadow();

    QLabel *lb_icon = nullptr;
    QLabel *lb = nullptr;
    QTimer *timer = nullptr;
    QWidget *base_widget = nullptr;
    QWidget *main_widget = nullptr;
    QGraphicsDropShadowEffect *effect_shadow = nullptr;

    int posX;
    int posY;
    QString text_;
    QString image_;
};
