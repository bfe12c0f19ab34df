#pragma once
// A stop asked of a command-line run from outside: SIGINT, SIGTERM or SIGHUP on POSIX;
// Ctrl-C, Ctrl-Break or the console closing on Windows. The first one only raises a
// flag that the run polls, so that the files in flight can finish and be recorded; a
// second one ends the program at once with kStoppedStatus.
//
// Plain C++ without Qt, so that the platform code can be compiled for either system alone.

// The exit status of a run that was stopped, as shells give a process ended by SIGINT.
constexpr int kStoppedStatus = 130;

// Installs the handlers; a signal that the program was started with ignored (nohup,
// a background job) stays ignored.
void installStopHandlers();
bool stopRequested();

// What must be undone before a second signal ends the program (a terminal left
// without echo); called from the signal handler, so it may only make async-signal-safe
// calls. Null for nothing.
void setStopExitRestore(void (*restore)());

// The run has printed its summary. Windows ends a process whose console closes as soon
// as the handler returns; until then the handler waits for this, a few seconds at most.
void stopHandled();
