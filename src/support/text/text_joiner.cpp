/*
 * Puts the separator before a piece, so none ever trails.
 */
#include "support/text/text_joiner.h"

void TextJoiner::add(const QString& piece)
{
    if (piece.isEmpty())
        return;
    if (!text_.isEmpty())
        text_ += separator_;
    text_ += piece;
}
