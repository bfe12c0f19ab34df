#include "console.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {
FILE *streamOf(ConsoleStream stream) {
    return stream == ConsoleStream::Out ? stdout : stderr;
}
} // namespace

void attachConsole() {
#ifdef _WIN32
    // A WIN32 executable starts without standard handles even when run from a console;
    // redirected handles are there already and must be left alone.
    if (_isatty(_fileno(stdout)) == 0 && GetStdHandle(STD_OUTPUT_HANDLE) == nullptr &&
        AttachConsole(ATTACH_PARENT_PROCESS)) {
        FILE *ignored = nullptr;
        freopen_s(&ignored, "CONOUT$", "w", stdout);
        freopen_s(&ignored, "CONOUT$", "w", stderr);
    }
    SetConsoleOutputCP(CP_UTF8);
#endif
}

bool isTerminal(ConsoleStream stream) {
#ifdef _WIN32
    return _isatty(_fileno(streamOf(stream))) != 0;
#else
    return ::isatty(::fileno(streamOf(stream))) != 0;
#endif
}

void writeConsole(ConsoleStream stream, const QByteArray &bytes) {
    FILE *file = streamOf(stream);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
}
