#include "docx_text.h"

#include <QStringList>
#include <QVector>
#include <QXmlStreamReader>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <utility>

DocxReadError::DocxReadError(Reason reason)
    : std::runtime_error([reason] {
          switch (reason) {
          case Reason::NotZip:
              return "not a ZIP archive";
          case Reason::NoDocument:
              return "no word/document.xml in the archive";
          case Reason::Encrypted:
              return "the document is encrypted";
          case Reason::TooLarge:
              return "word/document.xml unpacks to more than 16 MB";
          case Reason::Damaged:
              break;
          }
          return "word/document.xml is damaged";
      }()),
      reason_(reason) {}

namespace {
using Reason = DocxReadError::Reason;

// Word saves a password-protected .docx as an OLE compound file holding the encrypted
// package, not as a ZIP.
bool isCompoundFile(const QByteArray &bytes) {
    static const char magic[] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
    return bytes.startsWith(QByteArray::fromRawData(magic, sizeof magic));
}

struct ArchiveCloser {
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t *entry) const { zip_fclose(entry); }
};

QByteArray unpackDocument(const QByteArray &bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_error_fini(&error);
    if (!source)
        throw DocxReadError(Reason::NotZip);
    zip_error_init(&error);
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        throw DocxReadError(Reason::NotZip);
    }
    // Part names of a package compare without regard to letter case.
    const zip_int64_t index = zip_name_locate(archive.get(), "word/document.xml", ZIP_FL_NOCASE);
    if (index < 0)
        throw DocxReadError(Reason::NoDocument);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), zip_uint64_t(index), 0, &stat) == 0 &&
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        throw DocxReadError(Reason::Encrypted);
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive.get(), zip_uint64_t(index), 0));
    if (!entry) {
        const int code = zip_error_code_zip(zip_get_error(archive.get()));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            throw DocxReadError(Reason::Encrypted);
        throw DocxReadError(Reason::Damaged);
    }
    // The stored size is only a claim; what counts is what actually comes out.
    QByteArray xml;
    constexpr qint64 chunk = 256 * 1024;
    for (;;) {
        const qint64 room = kMaxDocxXmlBytes + 1 - xml.size();
        if (room <= 0)
            throw DocxReadError(Reason::TooLarge);
        const qint64 want = std::min(chunk, room);
        const int before = xml.size();
        xml.resize(before + int(want));
        const zip_int64_t got = zip_fread(entry.get(), xml.data() + before, zip_uint64_t(want));
        if (got < 0)
            throw DocxReadError(Reason::Damaged);
        xml.resize(before + int(got));
        if (got == 0)
            break;
    }
    return xml;
}

bool isWordNamespace(const QStringRef &uri) {
    return uri == QLatin1String("http://schemas.openxmlformats.org/wordprocessingml/2006/main") ||
           uri == QLatin1String("http://purl.oclc.org/ooxml/wordprocessingml/main");
}

enum class Kind { Other, Body, Paragraph, ParagraphProperties, RunProperties, Run, Text };

Kind kindOf(const QStringRef &name) {
    if (name == QLatin1String("body"))
        return Kind::Body;
    if (name == QLatin1String("p"))
        return Kind::Paragraph;
    if (name == QLatin1String("pPr"))
        return Kind::ParagraphProperties;
    if (name == QLatin1String("rPr"))
        return Kind::RunProperties;
    if (name == QLatin1String("r"))
        return Kind::Run;
    if (name == QLatin1String("t"))
        return Kind::Text;
    return Kind::Other;
}

// Word elements whose content is not part of the text as it reads: deleted and moved-away
// revisions, field instructions, and the earlier formatting kept by tracked changes.
bool isLeftOut(const QStringRef &name) {
    return name == QLatin1String("del") || name == QLatin1String("moveFrom") ||
           name == QLatin1String("delText") || name == QLatin1String("instrText") ||
           name == QLatin1String("delInstrText") || name.endsWith(QLatin1String("PrChange"));
}

// Markup compatibility: a reader that takes an mc:Choice (every reader of text boxes
// does) must not read its mc:Fallback, which repeats the same text in older markup.
bool isFallback(const QXmlStreamReader &xml) {
    return xml.name() == QLatin1String("Fallback") &&
           xml.namespaceUri() == QLatin1String("http://schemas.openxmlformats.org/markup-compatibility/2006");
}
} // namespace

QString docxBodyText(const QByteArray &documentXml) {
    QXmlStreamReader xml(documentXml);
    struct Paragraph {
        QString text;
        bool markDeleted = false; // accepted, the deletion joins it to the next paragraph
    };
    QStringList lines;
    QVector<Paragraph> open; // a text box puts paragraphs inside a paragraph
    QString carried;         // a paragraph whose mark was deleted, waiting for the next
    QVector<Kind> stack;
    bool inBody = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            // Word never writes one; entities declared in it are a way to blow up the text.
            throw DocxReadError(Reason::Damaged);
        case QXmlStreamReader::StartElement: {
            const bool word = isWordNamespace(xml.namespaceUri());
            const Kind parent = stack.isEmpty() ? Kind::Other : stack.constLast();
            if ((word && isLeftOut(xml.name())) || isFallback(xml)) {
                if (word && xml.name() == QLatin1String("del") && parent == Kind::RunProperties &&
                    stack.size() >= 2 && stack.at(stack.size() - 2) == Kind::ParagraphProperties &&
                    !open.isEmpty())
                    open.last().markDeleted = true;
                xml.skipCurrentElement();
                break;
            }
            const Kind kind = word ? kindOf(xml.name()) : Kind::Other;
            stack.append(kind);
            if (kind == Kind::Body)
                inBody = true;
            if (!inBody)
                break;
            if (kind == Kind::Paragraph) {
                open.append({std::exchange(carried, QString()), false});
            } else if (word && parent == Kind::Run && !open.isEmpty()) {
                const QStringRef name = xml.name();
                if (name == QLatin1String("tab"))
                    open.last().text += QLatin1Char('\t');
                else if (name == QLatin1String("br") || name == QLatin1String("cr"))
                    open.last().text += QLatin1Char('\n');
                else if (name == QLatin1String("noBreakHyphen"))
                    open.last().text += QLatin1Char('-');
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const Kind kind = stack.isEmpty() ? Kind::Other : stack.takeLast();
            if (kind == Kind::Body)
                inBody = false;
            if (kind == Kind::Paragraph && !open.isEmpty()) {
                Paragraph paragraph = open.takeLast();
                if (paragraph.markDeleted)
                    carried = paragraph.text;
                else
                    lines.append(paragraph.text);
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (inBody && !stack.isEmpty() && stack.constLast() == Kind::Text && !open.isEmpty())
                open.last().text += xml.text();
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        throw DocxReadError(Reason::Damaged);
    if (!carried.isEmpty())
        lines.append(carried);
    return lines.join(QLatin1Char('\n'));
}

QString readDocxText(const QByteArray &bytes) {
    if (isCompoundFile(bytes))
        throw DocxReadError(Reason::Encrypted);
    return docxBodyText(unpackDocument(bytes));
}
