#pragma once
// What the stand-in needs from the operating system, in one place: these are POSIX
// calls today, and a port to another system replaces this file alone.
#include <ctime>
#include <string>

// The local time of t, safe to call from several threads at once.
std::tm localTime(std::time_t t);

// Writes content beside path, flushes it to disk and renames it over path, so that a
// crash never leaves half a key; the file gets the permission bits mode.
// Throws std::runtime_error.
void writeFileAtomically(const std::string &path, const std::string &content, unsigned mode);

// Makes an existing folder readable by its owner only (its keys and accounts live there).
void restrictToOwner(const std::string &folder);
