// One downloaded web chat transcript: the messages read from its file.
#pragma once

#include <QList>
#include <QString>
#include <string_view>

#include "viewer/windows/web_chat_session_history_format.h"

class WebChatSessionHistory
{
public:
    explicit WebChatSessionHistory(const QString& fileName);

    // Reads the file (UTF-8) line by line; true when it held a message. A file
    // that cannot be opened leaves the messages as they were.
    bool load();
    // Adds the messages of one line: each element ends at "</m>" and is
    // followed by one separator character.
    void parseLine(const QString& line);

    const QString& fileName() const { return _fileName; }
    const QList<HistoryMsg>& messages() const { return _messages; }

private:
    // parseLine on the line's UTF-8 bytes, as the file holds them.
    void parseUtf8Line(std::string_view line);

    QString _fileName;
    QList<HistoryMsg> _messages;
};
