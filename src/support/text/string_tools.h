// Text helpers shared by the support services and the toolkit.
#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

// Two lower-case hexadecimal digits per byte; empty for a count of 0 or less.
QString toHexString(const unsigned char* bytes, int count);
// A new system UUID as 32 lower-case hexadecimal digits; empty when none
// could be made.
QString newUuidString();

// Appends the text unless it is empty.
void appendIfNotEmpty(QStringList& list, const QString& text);
QString joinStrings(const QStringList& list, const QString& separator);
// 0 when both are empty (null or not), otherwise the case-sensitive
// comparison: negative, 0 or positive.
int compareStrings(const QString& a, const QString& b);
// Less-than, greater-than, ampersand and double quote as character entities.
QString htmlEscape(const QString& text);
// The text cut at its end until its UTF-8 form takes at most byteLimit bytes.
// A cut text keeps fewer than byteLimit characters, and never ends in half
// of a surrogate pair.
QString truncateUtf8(const QString& text, int byteLimit);
// True for a byte that continues a UTF-8 character rather than starting one.
bool isUtf8Continuation(char byte);
// The length of the longest start of the UTF-8 bytes that takes at most
// byteLimit bytes and ends on a whole character.
size_t utf8CutLength(std::string_view bytes, size_t byteLimit);
// Where the pattern first occurs in the text at or after from; npos when
// nowhere. Unlike std::string_view::find it stays linear and fast where the
// pattern's first byte fills the text: a search through a transcript line of
// 16 MiB of '<' took a third of a second.
size_t findBytes(std::string_view text, std::string_view pattern, size_t from = 0);
// Every mnemonic ampersand removed; a doubled ampersand leaves one.
QString stripMnemonics(const QString& text);
// "Alt+", "Ctrl+" and "Shift+" removed wherever they occur, in any letter case.
QString stripModifierNames(const QString& text);
