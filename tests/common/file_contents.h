// Whole-file reads and writes for tests that check what a file holds.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// True when the file now holds exactly the bytes.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// "<missing>" for a file that cannot be read, so a comparison shows why.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
