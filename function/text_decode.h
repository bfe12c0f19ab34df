#pragma once
// Turning the bytes of a text file of unknown encoding into text: the detector
// (uchardet) names the encoding, ICU decodes it strictly, and when that fails,
// leniently, dropping every byte sequence that does not decode.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

// Why a file's bytes gave no text.
class TextDecodeError : public std::runtime_error {
public:
    enum class Reason {
        NoEncoding,     // the detector named none (empty or binary input)
        UnknownEncoding // ICU has no converter for the name the detector gave
    };
    TextDecodeError(Reason reason, const QString &detected);
    Reason reason() const { return reason_; }
    QString detected() const { return detected_; }

private:
    Reason reason_;
    QString detected_;
};

struct DecodedText {
    QString text;
    QString encoding;   // the detector's name for it
    bool lossy = false; // the strict pass failed; undecodable bytes were dropped
};

// The detector's name for the bytes' encoding, as uchardet spells it; empty when it names none.
QString detectEncoding(const QByteArray &bytes);

// Every name the detector can give (whether ICU can decode it or not).
QStringList detectorNames();
// The ICU converter for a name the detector gives; empty when ICU has none for it.
QString icuConverterFor(const QString &detectedName);

// Decodes with the ICU converter `icuName`: strictly (false when a byte sequence does
// not decode), or leniently (sequences that do not decode are dropped). A UTF-8
// byte-order mark is not part of the text; a converter that is not known fails.
bool decodeStrict(const QByteArray &bytes, const QString &icuName, QString *text);
bool decodeLenient(const QByteArray &bytes, const QString &icuName, QString *text);

// Detect, then decode strictly, then leniently. Throws TextDecodeError.
DecodedText decodeText(const QByteArray &bytes);
