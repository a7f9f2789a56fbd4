#pragma once

#include <QString>

// Stand-in for the Windows private-profile API (GetPrivateProfileString /
// WritePrivateProfileString) on one INI file, with the behaviour stored files rely on:
// - section and key names are matched ASCII-case-insensitively, blanks around names and
//   values are ignored on reading, a value wrapped in matching double or single quotes is
//   unquoted, a value is cut at 2047 bytes (at a character boundary), at a NUL character;
// - lines beginning with ';' are comments; lines before the first section belong to none;
//   the first matching key wins (sections of the same name are searched in file order);
// - text is UTF-8; a file that is not valid UTF-8 (and has no UTF-8 BOM) is GB18030, as
//   written on Windows in the GBK code page, and is written back in GB18030;
// - a write changes only the line of its key (or inserts one line, or appends a section);
//   every other byte, the BOM and the line ending convention (CRLF/LF) stay as found.
//   A new file is UTF-8 without BOM with LF line ends. Writes replace the file atomically.
// The object holds only the path: every read and write goes to the file.
class IniFile
{
public:
    explicit IniFile(QString path);
    QString path() const { return m_path; }

    // One key; `def` when the file, the section or the key is missing (or the file cannot be
    // read). A present but empty value gives "".
    QString readString(const QString& section, const QString& key, const QString& def) const;

    // Writes one key, creating the file and the section when missing. Returns false, leaving
    // the file as it was, when the file cannot be read or replaced (folder not writable,
    // file read-only, missing folder), or when a name or the value cannot be stored on one
    // line (line breaks or NUL anywhere, '=' in the key, a key starting with ';' or '[', an
    // empty name). Never throws.
    bool writeString(const QString& section, const QString& key, const QString& value);

private:
    QString m_path;
};
