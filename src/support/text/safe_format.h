// Formatting for rich text: placeholders filled with HTML-escaped arguments,
// so a name or message shown in a label can never inject markup.
#pragma once

#include <QString>

#include "support/exec/union_proxy.h"

// The format with its placeholders (%1, %2 and so on, as QString::arg reads
// them) filled by the escaped arguments in one pass: a placeholder inside an
// argument is never filled. Usage: safeFormat(format, TextChain(a) | b | c).
QString safeFormat(const QString& format, const TextChain& arguments);
// safeFormat once per group, in order, each on the result of the previous one.
QString safeFormat(const QString& format, const TextGroupChain& groups);
