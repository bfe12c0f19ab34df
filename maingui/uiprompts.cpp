#include "uiprompts.h"

#include <QFileDialog>
#include <QInputDialog>

QList<QStringList> UiPrompts::nextFiles;
QStringList UiPrompts::nextDirs;
QList<std::optional<QString>> UiPrompts::nextTexts;
QList<std::optional<QString>> UiPrompts::nextChoices;
QStringList UiPrompts::nextSaveNames;

QStringList UiPrompts::getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                        const QString &filter) {
    if (!nextFiles.isEmpty())
        return nextFiles.takeFirst();
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString UiPrompts::getExistingDirectory(QWidget *parent, const QString &caption, const QString &dir) {
    if (!nextDirs.isEmpty())
        return nextDirs.takeFirst();
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QString UiPrompts::getText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                           bool *ok) {
    if (!nextTexts.isEmpty()) {
        const std::optional<QString> answer = nextTexts.takeFirst();
        if (ok)
            *ok = answer.has_value();
        return answer.value_or(QString());
    }
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, ok);
}

std::optional<QString> UiPrompts::choose(const std::function<std::optional<QString>()> &runDialog) {
    if (!nextChoices.isEmpty())
        return nextChoices.takeFirst();
    return runDialog();
}

QString UiPrompts::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                   const QString &filter, QString *selectedFilter) {
    if (!nextSaveNames.isEmpty())
        return nextSaveNames.takeFirst();
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, selectedFilter);
}

void UiPrompts::presetOpenFileNames(const QStringList &paths) {
    nextFiles.append(paths);
}

void UiPrompts::presetExistingDirectory(const QString &dir) {
    nextDirs.append(dir);
}

void UiPrompts::presetText(const std::optional<QString> &text) {
    nextTexts.append(text);
}

void UiPrompts::presetChoice(const std::optional<QString> &answer) {
    nextChoices.append(answer);
}

void UiPrompts::presetSaveFileName(const QString &path) {
    nextSaveNames.append(path);
}

void UiPrompts::clearPresets() {
    nextFiles.clear();
    nextDirs.clear();
    nextTexts.clear();
    nextChoices.clear();
    nextSaveNames.clear();
}

int UiPrompts::pendingPresets() {
    return nextFiles.size() + nextDirs.size() + nextTexts.size() + nextChoices.size() + nextSaveNames.size();
}
