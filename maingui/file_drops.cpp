#include "file_drops.h"

#include "long_runs.h"
#include "main_gui.h"

#include "function/dropped_files.h"
#include "toast_styles.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QTextCursor>
#include <QUrl>

namespace {
// The local paths of a drag, or none when it is not (only) a drag of local files.
QStringList localPaths(const QMimeData *mime) {
    if (!mime || !mime->hasUrls())
        return {};
    QStringList paths;
    const QList<QUrl> urls = mime->urls();
    for (const QUrl &url : urls) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

QString textFailureMessage(const DroppedText &dropped) {
    switch (dropped.failure) {
    case DroppedTextFailure::SeveralFiles:
        return QStringLiteral("一次只能拖入一个文本文件");
    case DroppedTextFailure::NotRegularFile:
        return QStringLiteral("拖入的不是文件,请拖入.txt或.docx文件");
    case DroppedTextFailure::NotTextFile:
        return QStringLiteral("只能拖入.txt或.docx文件");
    case DroppedTextFailure::TooLarge:
        return QStringLiteral("文件大小超过%1MB,无法读入").arg(dropped.maxBytes / (1024 * 1024));
    case DroppedTextFailure::Unreadable:
        return QStringLiteral("文件无法读取");
    case DroppedTextFailure::Undecodable:
        return QStringLiteral("无法读取的文本编码");
    case DroppedTextFailure::DocumentRefused:
        return dropped.refusal;
    case DroppedTextFailure::None:
        break;
    }
    return QString();
}

class FileDropFilter : public QObject {
public:
    enum class Target { TextInput, BatchFiles, OutputFolder };

    explicit FileDropFilter(Myui *window) : QObject(window), window(window) {}

    void watch(QWidget *widget, Target target, QTextEdit *edit = nullptr) {
        widget->installEventFilter(this);
        targets.insert(widget, {target, edit});
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        const auto found = targets.constFind(watched);
        if (found == targets.constEnd())
            return false;
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList paths = localPaths(drop->mimeData());
        if (paths.isEmpty())
            return false;
        const Watched &target = *found;
        if (target.edit && target.edit->isReadOnly())
            return false;
        // Files are read, never moved: a move would let the file manager delete them.
        if (drop->possibleActions() & Qt::CopyAction) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->acceptProposedAction();
        }
        if (type == QEvent::Drop)
            dropped(target, paths);
        return true;
    }

private:
    struct Watched {
        Target target;
        QTextEdit *edit;
    };

    void dropped(const Watched &target, const QStringList &paths) {
        switch (target.target) {
        case Target::TextInput:
            fillInput(target.edit, paths);
            break;
        case Target::BatchFiles:
            chooseFiles(paths);
            break;
        case Target::OutputFolder:
            chooseOutputFolder(paths);
            break;
        }
    }

    void fillInput(QTextEdit *edit, const QStringList &paths) {
        const DroppedText dropped = readDroppedText(paths);
        if (dropped.failure != DroppedTextFailure::None) {
            window->popup_msg(textFailureMessage(dropped), kFailureStyle);
            return;
        }
        // One undo step, so that a drop onto the wrong page gives the old text back;
        // the empty format drops whatever marking the old text carried.
        replaceWholeText(edit, dropped.text, IncomingText::Exact, [&dropped](QTextCursor &cursor) {
            cursor.setBlockFormat(QTextBlockFormat());
            cursor.insertText(dropped.text, QTextCharFormat());
        });
    }

    // The same steps as choosing through the "浏 览" dialog.
    void chooseFiles(const QStringList &paths) {
        const DroppedBatch batch = collectDroppedBatch(paths);
        switch (batch.failure) {
        case DroppedBatchFailure::NoTextFiles:
            window->popup_msg(QStringLiteral("拖入的内容中没有.txt或.docx文件"), kFailureStyle);
            return;
        case DroppedBatchFailure::SeveralFolders:
            window->popup_msg(QStringLiteral("请拖入同一文件夹中的文章"), kFailureStyle);
            return;
        case DroppedBatchFailure::None:
            break;
        }
        window->y_list_data = batch.files;
        window->ui->lineEdit_5->clear();
        window->ui->lineEdit_5->insert(batch.files.join(QString()));
        window->ui->label_43->setText(QString::number(batch.files.size()));
        if (batch.skipped > 0)
            window->popup_msg(QStringLiteral("已选择%1篇文章,跳过%2个非.txt/.docx文件")
                                  .arg(batch.files.size())
                                  .arg(batch.skipped),
                              kSuccessStyle);
    }

    // The same steps as choosing through the folder dialog.
    void chooseOutputFolder(const QStringList &paths) {
        if (paths.size() != 1 || !QFileInfo(paths.constFirst()).isDir()) {
            window->popup_msg(QStringLiteral("输出目录只能拖入一个文件夹"), kFailureStyle);
            return;
        }
        window->n_dir = QDir::cleanPath(QFileInfo(paths.constFirst()).absoluteFilePath());
        window->ui->lineEdit_6->clear();
        window->ui->lineEdit_6->insert(window->n_dir);
    }

    Myui *window;
    QHash<QObject *, Watched> targets;
};
} // namespace

void installFileDrops(Myui *window) {
    auto *filter = new FileDropFilter(window);
    Ui_MainWindow &form = *window->ui;
    // A text edit takes its drags through its viewport; the edit itself is watched too
    // in case a style or a later Qt delivers them there.
    for (QTextEdit *edit : {form.textEdit, form.textEdit_5}) {
        filter->watch(edit, FileDropFilter::Target::TextInput, edit);
        filter->watch(edit->viewport(), FileDropFilter::Target::TextInput, edit);
    }

    // Every widget of the batch page that takes drops of its own is watched, and the
    // page itself takes those that land on its labels, frames and buttons.
    QWidget *batchPage = form.page_2;
    batchPage->setAcceptDrops(true);
    filter->watch(batchPage, FileDropFilter::Target::BatchFiles);
    const QList<QWidget *> children = batchPage->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (child->acceptDrops() && child != form.lineEdit_6)
            filter->watch(child, FileDropFilter::Target::BatchFiles);
    }
    filter->watch(form.lineEdit_6, FileDropFilter::Target::OutputFolder);
}
