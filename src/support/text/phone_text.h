// Phone numbers as typed: which characters they may hold, their digits
// without the separators, and a comparison that sees "+49 30 1234567" and
// "0049-30-1234567" as the same number.
#pragma once

#include <array>

#include <QChar>
#include <QString>

using PhoneCharTable = std::array<bool, 256>;

// One flag per character code; codes from 128 up belong to no table.
// "(", ")", blank, "-" and ".".
extern const PhoneCharTable phoneSeparatorChars;
// The digits, "*" and "+".
extern const PhoneCharTable phoneDialChars;
// The digits and the separators.
extern const PhoneCharTable phoneTextChars;

// Every character is a digit or a separator; true for an empty text.
bool isPhoneText(const QString& text);
bool isDialChar(QChar c);
bool isSeparatorChar(QChar c);
// The number of characters that are not separators.
int significantCharCount(const QString& text);
QString removeSeparators(const QString& text);
// -1 when the text holds nothing but separators; 0 when every character is
// a digit, separator, "*" or "+"; else the 1-based position of the first
// other character.
int phoneTextErrorPosition(const QString& text);
// QString::localeAwareCompare, of the lower-case forms unless caseSensitive.
int localeCompare(const QString& a, const QString& b, bool caseSensitive);
// Compared from the last digit: 0 when both hold the same number of at
// least seven dial characters, where up to two differences after nine
// matched ones are tolerated if one side has "0" or "1" (international
// prefixes). A leftover character that is neither dial character nor
// separator gives 1 when it is in b, -1 when in a; anything else falls back
// to localeCompare.
int comparePhoneNumbers(const QString& a, const QString& b, bool caseSensitive);
