#pragma once
// Start-up work that the first picture of the window does not show (the version check,
// the pictures of pages not yet opened) waits until that picture is on the screen.
#include <QWidget>
#include <functional>

// Runs `work` once, on the turn of the event loop after `widget`'s first paint event,
// unless `widget` is gone by then. Install it after any filter that may swallow paints.
void afterFirstPaint(QWidget *widget, std::function<void()> work);
