// A file of 1 MiB dropped into the detection input, as a user drags it from a file
// manager, or its text pasted there from the clipboard, and the input then brought to
// the text's end as Ctrl+End would: the GUI thread's longest stall (a 10 ms timer
// probe) from the drop or paste until the layout has settled, for two texts of the
// same size in bytes:
//   - unbroken: one run of ASCII letters without a space or a line break;
//   - ordinary: Chinese article text in paragraphs of about 150 characters.
// The second is the baseline: the window should take about as long over the first as
// over ordinary text of the same size. Three rounds each, medians reported.
// Measures only; never fails.
//   run.sh BUILD_DIR (a display, the run folder with icons/)
#include "function/batch_files.h"
#include "maingui/application.h"
#include "maingui/main_gui.h"
#include "stall_probe.h"
#include "support/file_drop.h"
#include "window_service.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>

namespace {
enum class Kind { Unbroken, Ordinary };

QByteArray fileBytes(Kind kind) {
    QByteArray bytes;
    bytes.reserve(int(kMaxSourceFileBytes));
    if (kind == Kind::Unbroken) {
        const QByteArray letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        while (bytes.size() < kMaxSourceFileBytes)
            bytes += letters;
    } else {
        const QByteArray sentence =
            QStringLiteral("今天天气很好，我们一起去公园散步，看见许多孩子在草地上玩耍。").toUtf8();
        for (int i = 1; bytes.size() < kMaxSourceFileBytes; ++i)
            bytes += i % 5 ? sentence : sentence + '\n';
        // Cut at a character's first byte, so the file stays valid UTF-8.
        int end = int(kMaxSourceFileBytes);
        while (end < bytes.size() && (uchar(bytes.at(end)) & 0xC0) == 0x80)
            --end;
        bytes.truncate(end);
    }
    bytes.truncate(int(kMaxSourceFileBytes));
    return bytes;
}

struct Files {
    QTemporaryDir dir;
    QString unbroken, ordinary;
};

Files &files() {
    static Files made;
    if (made.unbroken.isEmpty()) {
        made.unbroken = made.dir.filePath(QStringLiteral("unbroken.txt"));
        made.ordinary = made.dir.filePath(QStringLiteral("ordinary.txt"));
        for (const auto &[path, kind] :
             {std::pair(made.unbroken, Kind::Unbroken), {made.ordinary, Kind::Ordinary}}) {
            QFile file(path);
            const QByteArray bytes = fileBytes(kind);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        }
    }
    return made;
}

FakeService &service() {
    static std::unique_ptr<FakeService> s = startWindowService();
    return *s;
}

void runEventsFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Runs events until the document's laid-out size has stayed the same for `quietMs`.
void runEventsUntilLaidOut(QTextEdit *edit, int quietMs, int timeoutMs) {
    QElapsedTimer total, quiet;
    total.start();
    quiet.start();
    QSizeF last = edit->document()->documentLayout()->documentSize();
    while (quiet.elapsed() < quietMs && total.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        const QSizeF now = edit->document()->documentLayout()->documentSize();
        if (now != last) {
            last = now;
            quiet.restart();
        }
    }
}

enum class Way { Drop, Paste };

void BM_IntoDetection(benchmark::State &state, Kind kind, Way way) {
    Files &f = files();
    service();
    const QString path = kind == Kind::Unbroken ? f.unbroken : f.ordinary;
    QFile file(path);
    const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    double stallMs = 0, settledMs = 0;
    int characters = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Myui window;
        window.show();
        window.ycdjc();
        QTextEdit *edit = window.ui->textEdit_5;
        runEventsFor(300);
        StallProbe probe;
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        probe.start();
        if (way == Way::Drop) {
            dropFile(edit, path);
        } else {
            QApplication::clipboard()->setText(text);
            edit->paste();
        }
        runEventsUntilLaidOut(edit, 500, 600000);
        edit->moveCursor(QTextCursor::End);
        edit->ensureCursorVisible();
        runEventsUntilLaidOut(edit, 500, 600000);
        stallMs = probe.stop();
        settledMs = double(clock.nsecsElapsed()) / 1e6;

        state.PauseTiming();
        characters = int(edit->document()->characterCount()) - 1;
        if (!edit->viewport()->rect().contains(edit->cursorRect()))
            std::fprintf(stderr, "the input did not show the text's end\n");
        state.ResumeTiming();
    }
    state.counters["stall_ms_max"] = stallMs;
    state.counters["settled_ms"] = settledMs;
    state.counters["characters"] = characters;
}
} // namespace

BENCHMARK_CAPTURE(BM_IntoDetection, drop_unbroken, Kind::Unbroken, Way::Drop)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_IntoDetection, drop_ordinary, Kind::Ordinary, Way::Drop)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_IntoDetection, paste_unbroken, Kind::Unbroken, Way::Paste)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_IntoDetection, paste_ordinary, Kind::Ordinary, Way::Paste)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv) {
    setHighDpiAttributes();
    MoxuApplication app(argc, argv);
    applyApplicationFont(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
