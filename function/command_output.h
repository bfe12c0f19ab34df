#pragma once
// Where a command-line run speaks. Human text goes to standard output; with --json
// standard output carries only one JSON object per line, and the human text goes to
// standard error. On a terminal one progress line is redrawn in place.
#include "result_map.h"

#include <QString>

class CommandOutput {
public:
    explicit CommandOutput(bool json);

    bool json() const { return json_; }
    // Whether the human text meets a terminal, which gets the progress line.
    bool terminal() const { return terminal_; }

    // A line of human text.
    void say(const QString &line);
    // A line about something that went wrong: standard error, always.
    void complain(const QString &line);
    // One object as one line on standard output; nothing without --json.
    void object(const ResultMap &map);

    // Redraws the progress line (terminal only); say and complain keep their lines above it.
    void progress(const QString &line);
    // Ends the progress line, so that what follows starts on a line of its own.
    void endProgress();

private:
    void clearProgress();
    const bool json_;
    const bool terminal_;
    bool progressShown_ = false;
};

// A path for a JSON object: as the program names it, "/" separated; null when empty.
ResultMap jsonPath(const QString &path);
