#pragma once
// A settings file in the INI form of QSettings, read the way QSettings reads
// it and changed the way a person would edit it: one value at a time, every
// other byte of the file as it was.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

class IniFile {
public:
    explicit IniFile(QByteArray text);

    // How a comma outside quotes in a value reads: as QSettings reads it, a
    // list of texts; or as a character of the one text the value is (a path
    // such as "/opt/games/Quake III, Arena").
    enum class Commas { MakeLists, AreText };

    const QByteArray& text() const { return m_text; }

    // The entries of a section in the order of the file, of which the last
    // of a key counts, with the values QSettings gives for them: a QString, a
    // QByteArray (written as "@ByteArray(...)"), or an invalid QVariant for a
    // list, "@Invalid()" and the typed values ("@Variant(...)", "@Rect(...)",
    // ...), which no setting here can hold. With Commas::AreText a value with
    // an unquoted comma is the text QSettings would read for it if the comma
    // were quoted, not a list.
    QList<std::pair<QString, QVariant>> section(const QString& name, Commas commas = Commas::MakeLists) const;

    // Gives a key of a section a value that QSettings reads back as written
    // (a decimal number, say): the last entry of the key gets the new value;
    // a missing key goes first into the section, a missing section at the
    // end of the file.
    void setValue(const QString& section, const QString& key, const QByteArray& plainValue);

private:
    struct Entry {
        QString section;
        QString key;
        qsizetype valueBegin;  // everything after the '='
        qsizetype valueEnd;
    };
    struct Header {
        QString section;
        qsizetype begin;      // the '['
        qsizetype lineAfter;  // where the next line begins; -1 when the text ends within the header
    };

    void parse();
    void insert(qsizetype at, const QByteArray& text);
    void addSection(const QString& section, const QByteArray& entry);

    QByteArray m_text;
    qsizetype m_bodyStart = 0;  // after a UTF-8 byte-order mark
    QList<Header> m_headers;
    QList<Entry> m_entries;
    bool m_openEnd = false;  // the text ends inside quotes or after a lone backslash
};
