#pragma once
// What moxuai --help and --version print. The manual page is made from the same output,
// so the two can never tell different stories.
#include <QString>
#include <optional>

QString programHelpText();    // the window's command line, then the batch run's help
QString programVersionText(); // "moxuai <version>", then copyright and license

// For --help, -h or --version: prints the text and gives the exit status. Called before
// any application object exists, since a display may be missing, and after a --batch
// command line has gone its own way. Nothing for any other command line.
std::optional<int> runInformationCommand(int argc, char **argv);
