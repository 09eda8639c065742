// One downloaded web chat transcript: the messages read from its file.
#pragma once

#include <QList>
#include <QString>
#include <array>
#include <string_view>
#include <utility>

#include "viewer/windows/web_chat_session_history_format.h"

class WebChatSessionHistory
{
public:
    // The file is read this many bytes at a time.
    static constexpr qint64 kReadPieceBytes = qint64{32} << 10;

    explicit WebChatSessionHistory(const QString& fileName);

    // Reads the file (UTF-8) line by line; true when it held a message. A file
    // that cannot be opened leaves the messages as they were.
    bool load();
    // Adds the messages of one line: each element runs from its head through
    // "</m>", and whatever stands between elements is skipped.
    void parseLine(const QString& line);

    const QString& fileName() const { return _fileName; }
    const QList<HistoryMsg>& messages() const { return _messages; }
    // The messages, leaving none.
    QList<HistoryMsg> takeMessages() { return std::exchange(_messages, {}); }

private:
    // parseLine on the line's UTF-8 bytes, as the file holds them.
    void parseUtf8Line(std::string_view line);
    void reserveMessages(qint64 fileBytes);
    // The name of a sender seen lately becomes a copy of the one kept, which
    // shares its text: a chat has few senders and many messages.
    void shareSenderName(HistoryMsg& msg);

    QString _fileName;
    QList<HistoryMsg> _messages;
    std::array<ESL_String, 4> _recentNames;
    size_t _nextRecentName = 0;
};
