#pragma once
// The one way the window asks the user something modal: file and folder dialogs,
// a line of text, a two-button choice. A test presets the next answers; while a
// preset of the asked kind is queued it is used instead of opening a dialog.
// (The file name has no "ui_" prefix: AUTOUIC takes every ui_*.h include for a form.)
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

class UiPrompts {
public:
    // An empty list (or text) means the user cancelled.
    static QStringList getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                        const QString &filter);
    static QString getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir);
    // QInputDialog::getText; *ok tells whether the user confirmed.
    static QString getText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                           bool *ok);
    // Runs a choice dialog through `runDialog` unless an answer is preset. The answer
    // is "a", "b" or nothing (closed without a button).
    static std::optional<QString> choose(const std::function<std::optional<QString>()> &runDialog);
    // QFileDialog::getSaveFileName; *selectedFilter starts as the offered filter and is
    // left as it is when a preset answers.
    static QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                   const QString &filter, QString *selectedFilter);

    // For tests: queue the next answers of each kind, in order.
    static void presetOpenFileNames(const QStringList &paths);
    static void presetExistingDirectory(const QString &dir);
    static void presetText(const std::optional<QString> &text); // nothing: cancelled
    static void presetChoice(const std::optional<QString> &answer);
    static void presetSaveFileName(const QString &path); // "": cancelled
    static void clearPresets();
    static int pendingPresets();

private:
    static QList<QStringList> nextFiles;
    static QStringList nextDirs;
    static QList<std::optional<QString>> nextTexts;
    static QList<std::optional<QString>> nextChoices;
    static QStringList nextSaveNames;
};
