#include "command_output.h"

#include "console.h"
#include "utf8.h"

namespace {
ConsoleStream humanStream(bool json) {
    return json ? ConsoleStream::Err : ConsoleStream::Out;
}

QByteArray utf8Line(const QString &line) {
    return QByteArray::fromStdString(qstringToUtf8(line + QLatin1Char('\n')));
}
} // namespace

CommandOutput::CommandOutput(bool json) : json_(json), terminal_(isTerminal(humanStream(json))) {}

void CommandOutput::say(const QString &line) {
    clearProgress();
    writeConsole(humanStream(json_), utf8Line(line));
}

void CommandOutput::complain(const QString &line) {
    // On one terminal with the progress line, a complaint would land after it.
    if (isTerminal(ConsoleStream::Err))
        clearProgress();
    writeConsole(ConsoleStream::Err, utf8Line(line));
}

void CommandOutput::object(const ResultMap &map) {
    if (!json_)
        return;
    // Replace, not throw: a name that is not valid UTF-8 must not end the run.
    const std::string line = map.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    writeConsole(ConsoleStream::Out, QByteArray::fromStdString(line) + '\n');
}

void CommandOutput::progress(const QString &line) {
    if (!terminal_)
        return;
    writeConsole(humanStream(json_),
                 QByteArray::fromStdString(qstringToUtf8(QStringLiteral("\r\x1b[K") + line)));
    progressShown_ = true;
}

void CommandOutput::endProgress() {
    if (!progressShown_)
        return;
    writeConsole(humanStream(json_), "\n");
    progressShown_ = false;
}

void CommandOutput::clearProgress() {
    if (!progressShown_)
        return;
    writeConsole(humanStream(json_), "\r\x1b[K");
    progressShown_ = false;
}

ResultMap jsonPath(const QString &path) {
    if (path.isEmpty())
        return nullptr;
    return qstringToUtf8(path);
}
