#include "console_password.h"

#include "stop_signal.h"

#include <atomic>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {
// What a second stop signal puts back before the program ends: set before the echo
// goes off, cleared once it is back.
std::atomic<bool> echoOff{false};

void writePrompt(const std::string &text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

#ifdef _WIN32
HANDLE savedConsole = INVALID_HANDLE_VALUE;
DWORD savedMode = 0;

void restoreEcho() {
    if (echoOff.load())
        SetConsoleMode(savedConsole, savedMode);
}

std::string utf8Of(const std::wstring &text) {
    if (text.empty())
        return std::string();
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}
#else
struct termios savedTerminal {};

void restoreEcho() {
    if (echoOff.load())
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
}

// Reads up to a line feed, looking at the stop flag between waits: a signal handler that
// restarts the read would otherwise leave a stop unanswered until the line comes.
LineRead readLineFrom(int fd, std::string *line) {
    line->clear();
    bool any = false;
    for (;;) {
        if (stopRequested())
            return LineRead::Stopped;
        struct pollfd wait {};
        wait.fd = fd;
        wait.events = POLLIN;
        const int ready = poll(&wait, 1, 100);
        if (ready < 0 && errno != EINTR)
            return LineRead::Failed;
        if (ready <= 0)
            continue;
        char byte = 0;
        const ssize_t got = read(fd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return LineRead::Failed;
        if (got == 0)
            return any ? LineRead::Read : LineRead::Empty;
        if (byte == '\n')
            return LineRead::Read;
        any = true;
        line->push_back(byte);
    }
}
#endif

void dropLineEnd(std::string *line) {
    while (!line->empty() && (line->back() == '\r' || line->back() == '\n'))
        line->pop_back();
}
} // namespace

bool standardInputIsTerminal() {
#ifdef _WIN32
    if (_isatty(_fileno(stdin)))
        return true;
    // Started from a console without redirection, a GUI program has no input handle at all.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    return (input == nullptr || input == INVALID_HANDLE_VALUE) && GetConsoleWindow() != nullptr;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

LineRead readFirstInputLine(std::string *line) {
#ifdef _WIN32
    line->clear();
    bool any = false;
    for (int c = std::fgetc(stdin); c != EOF; c = std::fgetc(stdin)) {
        any = true;
        if (c == '\n')
            break;
        line->push_back(char(c));
    }
    dropLineEnd(line);
    return any ? LineRead::Read : LineRead::Empty;
#else
    const LineRead result = readLineFrom(STDIN_FILENO, line);
    dropLineEnd(line);
    return result;
#endif
}

LineRead readHiddenLine(const std::string &prompt, std::string *line) {
    line->clear();
#ifdef _WIN32
    const HANDLE console =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return LineRead::Failed;
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode)) {
        CloseHandle(console);
        return LineRead::Failed;
    }
    savedConsole = console;
    savedMode = mode;
    echoOff.store(true);
    setStopExitRestore(restoreEcho);
    if (!SetConsoleMode(console,
                        (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~DWORD(ENABLE_ECHO_INPUT))) {
        echoOff.store(false);
        setStopExitRestore(nullptr);
        CloseHandle(console);
        return LineRead::Failed;
    }
    writePrompt(prompt);
    std::wstring typed;
    wchar_t buffer[256];
    LineRead result = LineRead::Read;
    for (;;) {
        DWORD got = 0;
        const BOOL ok = ReadConsoleW(console, buffer, DWORD(sizeof buffer / sizeof buffer[0]), &got, nullptr);
        // Ctrl-C cuts the read short; its handler runs on a thread of its own, a moment later.
        if (!ok || got == 0) {
            Sleep(50);
            if (stopRequested()) {
                result = LineRead::Stopped;
                break;
            }
            if (!ok) {
                result = LineRead::Failed;
                break;
            }
            continue;
        }
        typed.append(buffer, got);
        if (typed.find(L'\n') != std::wstring::npos || typed.find(L'\r') != std::wstring::npos)
            break;
    }
    SecureZeroMemory(buffer, sizeof buffer);
    SetConsoleMode(console, mode);
    echoOff.store(false);
    setStopExitRestore(nullptr);
    CloseHandle(console);
    if (result == LineRead::Read) {
        *line = utf8Of(typed);
        dropLineEnd(line);
    }
    if (!typed.empty())
        SecureZeroMemory(&typed[0], typed.size() * sizeof(wchar_t));
#else
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return LineRead::Failed;
    struct termios quiet = savedTerminal;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    echoOff.store(true);
    setStopExitRestore(restoreEcho);
    // TCSAFLUSH: nothing typed ahead of the prompt, while the echo was still on, is taken.
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        echoOff.store(false);
        setStopExitRestore(nullptr);
        return LineRead::Failed;
    }
    writePrompt(prompt);
    LineRead result = readLineFrom(STDIN_FILENO, line);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoOff.store(false);
    setStopExitRestore(nullptr);
    dropLineEnd(line);
    if (result != LineRead::Read)
        wipe(line);
#endif
    // The typed line end was not echoed.
    writePrompt("\n");
    return result;
}

void wipe(std::string *text) {
    volatile char *bytes = text->empty() ? nullptr : &(*text)[0];
    for (size_t i = 0; i < text->size(); ++i)
        bytes[i] = 0;
    text->clear();
}
