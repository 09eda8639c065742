// File-name rules: which characters a file name may not hold, and turning any
// text into a safe, escaped file name.
#pragma once

#include <QChar>
#include <QString>

// Longest file name, in bytes of UTF-8, that the file systems we meet accept.
constexpr int kMaxFileNameBytes = 255;

// Codes below 32 and the characters \ / : " > < | * ?
bool isInvalidFileNameChar(unsigned char c);
// Code 0 is invalid, codes up to 255 follow the byte rule, all above are valid.
bool isInvalidFileNameQChar(QChar c);
// True when no character of the text is invalid.
bool isValidFileNameChars(const QString& text);
// True when every invalid character of the text is a separator.
bool isValidPathChars(const QString& text);
// True when the path names a file (its last part is not empty), that last
// part has no invalid character and the rest has none other than separators.
bool isValidFilePath(const QString& path);
// A percent sign and the byte's code as three decimal digits: "/" is "%047".
QString escapeFileNameChar(unsigned char c);
// A file name made from the text: invalid bytes escaped, "%" doubled, a
// leading "." guarded with "_", cut to kMaxFileNameBytes without splitting a
// character and keeping a trailing "[k]" and extension. Empty for empty text;
// "_" when the text begins with a character of code 0.
QString validFileName(const QString& text);
