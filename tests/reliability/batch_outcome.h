#pragma once
// What the batch reliability tests share: a folder of source files, a run clicked
// through the real window, and the rule every run must keep whatever went wrong:
// each source ends in exactly one of a whole result file, a whole failure copy, or
// an entry in the page's log or in info/error.log saying why not, and the output
// folder holds nothing else (but the runs' manifest).
#include "../conversion/single_page_fixture.h"
#include "function/batch_files.h"
#include "function/batch_manifest.h"
#include "function/function_zh.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <map>

struct BatchSources {
    QTemporaryDir folder;
    std::map<QString, QString> texts; // by file name

    QStringList add(const std::map<QString, QString> &files) {
        QStringList paths;
        for (const auto &[name, text] : files) {
            texts[name] = text;
            const QString path = folder.filePath(name);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(text.toUtf8());
            paths << path;
        }
        return paths;
    }
};

inline const QString kBatchEnd = QStringLiteral("批量转换结束");

// Chooses the files and the folder through the dialogs' presets and clicks "开始转换".
inline void startBatch(Myui &window, const QStringList &paths, const QString &folder) {
    if (window.msg_d)
        window.msg_d->close();
    window.plwyc();
    UiPrompts::presetOpenFileNames(paths);
    QTest::mouseClick(window.ui->pushButton_16, Qt::LeftButton);
    UiPrompts::presetExistingDirectory(folder);
    QTest::mouseClick(window.ui->pushButton_17, Qt::LeftButton);
    QTest::mouseClick(window.ui->pushButton_14, Qt::LeftButton);
}

// The run has ended and given the window back: end toast, then the start button, which
// comes back only once the run's thread has ended (so the next start is taken), no veil.
// Otherwise false, with what the window showed instead in `why`.
inline bool batchEnded(const Myui &window, QString *why) {
    const bool ended =
        QTest::qWaitFor([&] { return toastText(window) == kBatchEnd; }, kMustHappenMs) &&
        QTest::qWaitFor([&] { return window.ui->pushButton_14->isEnabled(); }, kMustHappenMs) &&
        !window.loading_mask->isVisible();
    *why = QStringLiteral("toast: %1; start enabled: %2; veiled: %3; log:\n%4")
               .arg(toastText(window))
               .arg(window.ui->pushButton_14->isEnabled())
               .arg(window.loading_mask->isVisible())
               .arg(window.ui->textBrowser->toPlainText());
    return ended;
}

struct BatchOutcomes {
    int results = 0;
    int copies = 0;
    int logged = 0; // neither file, an entry says why
};

// Checks the rule for every source; `rewrite(name)` is the whole text a result must hold.
inline void verifyEverySourceAccountedFor(const Myui &window, const BatchSources &sources,
                                          const QString &output,
                                          const std::function<QString(const QString &)> &rewrite,
                                          BatchOutcomes *outcomes) {
    const QDir out(output);
    const QDir failures(failureFolderPath(output));
    const QString pageLog = window.ui->textBrowser->toPlainText();
    const QString errorLog = QString::fromUtf8(readErrorLog());
    QStringList expectedEntries;
    for (const auto &[name, text] : sources.texts) {
        const bool result = out.exists(name);
        const bool copy = failures.exists(name);
        QVERIFY2(!(result && copy), qPrintable(name + QStringLiteral(": both a result and a failure copy")));
        if (result) {
            ++outcomes->results;
            expectedEntries << name;
            QCOMPARE(fileBytes(out.filePath(name)), writtenBytes(rewrite(name)));
        } else if (copy) {
            ++outcomes->copies;
            QCOMPARE(fileBytes(failures.filePath(name)), writtenBytes(text));
        } else {
            ++outcomes->logged;
            const bool said =
                (pageLog.contains(name + QStringLiteral("    |  ")) &&
                 !pageLog.contains(name + QStringLiteral("    |  ") + function_zh::kStateConverted)) ||
                errorLog.contains(name);
            QVERIFY2(said,
                     qPrintable(name + QStringLiteral(": no file and no entry\n") + pageLog + errorLog));
        }
    }
    if (outcomes->copies > 0)
        expectedEntries << kFailureFolderName;
    QStringList entries = out.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The folder's record of what the runs did, kept for a resume.
    entries.removeOne(kManifestName);
    // A failure folder made before its copy could not be written may stay, empty.
    if (outcomes->copies == 0 && entries.contains(kFailureFolderName) &&
        failures.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        entries.removeOne(kFailureFolderName);
    expectedEntries.sort();
    entries.sort();
    QCOMPARE(entries, expectedEntries);
    if (outcomes->copies > 0) {
        QStringList copied = failures.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(copied.size(), outcomes->copies);
    }
}
