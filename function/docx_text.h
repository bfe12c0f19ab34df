#pragma once
// The main text of a Word document (.docx): the paragraphs of its body, each on its own
// line, as the document reads with every tracked change accepted. Headers, footers,
// comments and footnotes live in other parts of the package and are never read.
#include <QByteArray>
#include <QString>
#include <stdexcept>

// Why a document gave no text.
class DocxReadError : public std::runtime_error {
public:
    enum class Reason {
        NotZip,     // not a ZIP archive, or one too broken to list
        NoDocument, // a ZIP without word/document.xml
        Encrypted,  // a password-protected document
        TooLarge,   // word/document.xml unpacks to more than kMaxDocxXmlBytes
        Damaged     // the entry does not unpack, or its XML is not well-formed
    };
    explicit DocxReadError(Reason reason);
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// The most bytes word/document.xml may unpack to. Counted while unpacking: an entry can
// claim any size and unpack to far more than it is stored in.
constexpr qint64 kMaxDocxXmlBytes = 16 * 1024 * 1024;

// Throws DocxReadError.
QString readDocxText(const QByteArray &bytes);

// The text of word/document.xml itself (exposed for the tests of its rules).
// Throws DocxReadError (Damaged) when the XML is not well-formed.
QString docxBodyText(const QByteArray &documentXml);
