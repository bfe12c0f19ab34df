#pragma once
// The command line's console: whether a stream is a terminal, and a Windows program
// built without a console window speaking through the one it was started from.
#include <QByteArray>

enum class ConsoleStream { Out, Err };

// Call once before the first write. On Windows it attaches to the parent's console
// (the program is a GUI executable) and switches it to UTF-8; elsewhere it does nothing.
void attachConsole();
bool isTerminal(ConsoleStream stream);
// Writes the bytes and flushes, so that a kill loses no line already written.
void writeConsole(ConsoleStream stream, const QByteArray &bytes);
