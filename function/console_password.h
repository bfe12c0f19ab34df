#pragma once
// Reading a password on the command line: the first line of standard input, or one
// line typed at the terminal with the echo off. The text is UTF-8, without its line end.
//
// Plain C++ without Qt, so that the platform code can be compiled for either system alone.
#include <string>

enum class LineRead {
    Read,
    Empty,   // standard input ended before any byte
    Stopped, // a stop signal came while the prompt waited (stop_signal.h)
    Failed   // no terminal to prompt on, or the terminal would not turn its echo off
};

// Whether a prompt can be typed into: standard input is a terminal (on Windows also a
// program started from a console, whose input is its console's).
bool standardInputIsTerminal();

LineRead readFirstInputLine(std::string *line);

// Writes `prompt` to standard error, reads one line with the echo off and puts the
// terminal back as it was, also when a second stop signal ends the program meanwhile.
LineRead readHiddenLine(const std::string &prompt, std::string *line);

// Overwrites the bytes before the text is let go.
void wipe(std::string *text);
