#pragma once
// The program from its start to its end: application, main window, event loop, all
// under the start-up guard. main() is only this.
#include <functional>

class QWidget;

int runProgram(int &argc, char **argv);

// A test's way to make the main window's construction fail: called last in it, with
// the window as built. The program never sets it.
extern std::function<void(QWidget &window)> windowConstructionProbe;
