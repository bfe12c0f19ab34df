#pragma once
// Making a written file durable, the one call that differs between Windows and POSIX.

// Waits until what was written through the descriptor (QFile::handle()) is on the
// disk, not only in the system's cache. False when the system reports a failure.
bool syncToDisk(int fileDescriptor);
