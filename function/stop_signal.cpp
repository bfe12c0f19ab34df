#include "stop_signal.h"

#include <atomic>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <initializer_list>
#include <unistd.h>
#endif

namespace {
// Touched from signal handlers: only lock-free atomics will do.
std::atomic<int> stops{0};
std::atomic<void (*)()> exitRestore{nullptr};
std::atomic<bool> handled{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the stop flags are set from a signal handler");

// True for the first stop; a second one never returns.
bool noteStop() {
    if (stops.fetch_add(1) == 0)
        return true;
    if (void (*restore)() = exitRestore.load())
        restore();
    // Whatever is written is written whole (results go through a rename), so nothing
    // partial is left by ending here.
    std::_Exit(kStoppedStatus);
}

#ifdef _WIN32
BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        noteStop();
        return TRUE;
    case CTRL_CLOSE_EVENT:
        noteStop();
        // The process ends when this returns, and after about five seconds regardless.
        for (int waited = 0; waited < 4500 && !handled.load(); waited += 50)
            Sleep(50);
        return TRUE;
    default:
        return FALSE;
    }
}
#else
void onSignal(int) {
    noteStop();
}
#endif
} // namespace

void installStopHandlers() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
#else
    for (int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // Restarted, so that no write or read of the run fails half-way for a signal.
        action.sa_flags = SA_RESTART;
        sigaction(number, &action, nullptr);
    }
#endif
}

bool stopRequested() {
    return stops.load() > 0;
}

void setStopExitRestore(void (*restore)()) {
    exitRestore.store(restore);
}

void stopHandled() {
    handled.store(true);
}
