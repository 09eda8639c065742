// Passwords held in QStrings: wiping the memory that holds their characters,
// not a detached copy of it.
#pragma once

#include <QString>

// Overwrites with zeros the whole buffer that holds the text (spare room
// included, which may hold characters edited away), then empties the string.
// Every QString sharing that buffer sees the zeros too, so callers drop the
// holders that still need the text first; a literal or raw data, which live
// in memory that is not the string's own, is only dropped.
void wipeSecret(QString& text);

// Wipes the text when the scope ends, however it ends.
class ScopedSecretWipe
{
public:
    explicit ScopedSecretWipe(QString& text) : _text(text) {}
    ~ScopedSecretWipe() { wipeSecret(_text); }
    ScopedSecretWipe(const ScopedSecretWipe&) = delete;
    ScopedSecretWipe& operator=(const ScopedSecretWipe&) = delete;

private:
    QString& _text;
};
