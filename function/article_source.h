#pragma once
// The files an article can come from: a ".txt" file of any encoding, or a Word document
// (".docx"). Both give their text the same way to a batch run and to the text inputs;
// a document's result is a ".txt" file, and its failure copy is the document itself.
#include "batch_files.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Suffixes in any letter case, as the file dialog's filters take them.
bool isTextFileName(const QString &name);
bool isDocxFileName(const QString &name);
bool isArticleFileName(const QString &name);
// For folder listings: "*.txt", "*.docx".
QStringList articleNameFilters();

// The name of the result file in the output folder for a source of this title: a
// document's name with ".txt" for ".docx"; any other title as it is.
QString resultFileName(const QString &title);

// Sources whose results would get one name in the output folder.
struct ResultNameClash {
    QString resultName;
    QStringList sources; // two or more, in the order of the list
};
// Every clash among `sources`, in the order of its first source. Names compare with
// `sensitivity`, as the file system compares them.
QList<ResultNameClash> resultNameClashes(const QStringList &sources,
                                         Qt::CaseSensitivity sensitivity = fileNameCaseSensitivity());

// A document can hold pictures and still be a short article; its XML is capped apart.
constexpr qint64 kMaxDocxFileBytes = 32 * 1024 * 1024;
qint64 maxSourceBytes(const QString &path);

// The states a batch logs for a document it cannot read.
inline const QString kStateDocxNotZip = QStringLiteral("不是有效的Word文档");
inline const QString kStateDocxNoDocument = QStringLiteral("Word文档中没有正文");
inline const QString kStateDocxEncrypted = QStringLiteral("Word文档已加密,无法读取");
inline const QString kStateDocxTooLarge = QStringLiteral("Word文档正文超过16MB,无法读取");
inline const QString kStateDocxDamaged = QStringLiteral("Word文档已损坏");
// Sending nothing but white space would spend a conversion on no article.
inline const QString kStateDocxEmpty = QStringLiteral("Word文档中没有文字");
bool isDocxRefusalState(const QString &state);

struct ArticleSource {
    enum class Status {
        Read,
        Unreadable,  // cannot be opened or read
        Undecodable, // a text file with no encoding named, or none that ICU knows
        TooLarge,    // more than maxSourceBytes
        Refused      // a document that gives no text; `refusal` says why
    };
    Status status = Status::Read;
    QString text;
    QString refusal;
    QByteArray original; // a document's bytes, for its failure copy
};

// Reads a source file as a batch run reads it: a ".docx" name as a document, any
// other as text of unknown encoding.
ArticleSource readArticleSource(const QString &path);

// The failure copy of a source under its title: the decoded text of a text file, the
// document byte for byte. False, with the reason in *error, when it cannot be written.
bool writeSourceFailureCopy(const QString &outputFolder, const QString &title, const ArticleSource &source,
                            QString *error);

// Whether the receiver of a batch failure report writes its failure copy from the
// report's text. A document's copy needs its bytes, so the run writes it itself.
bool receiverWritesFailureCopy(const QString &title);
