#include "viewer/windows/web_chat_session_history.h"

#include <QFile>
#include <QStringConverter>
#include <QTextStream>

WebChatSessionHistory::WebChatSessionHistory(const QString& fileName) : _fileName(fileName) {}

bool WebChatSessionHistory::load()
{
    QFile file(_fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    _messages.clear();
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    QString line;
    while (stream.readLineInto(&line))
        parseLine(line);
    return !_messages.isEmpty();
}

void WebChatSessionHistory::parseLine(const QString& line)
{
    static const QString end = QStringLiteral("</m>");
    qsizetype start = 0;
    for (qsizetype found = line.indexOf(end, start); found >= 0; found = line.indexOf(end, start))
    {
        const qsizetype pieceEnd = found + end.size();
        const QByteArray piece = line.mid(start, pieceEnd - start).toUtf8();
        ESL_String text(piece.constData(), static_cast<size_t>(piece.size()), 0);
        HistoryMsg msg;
        if (convertHistoryMsg(msg, text, true))
            _messages.append(msg);
        start = pieceEnd + 1;
        if (start >= line.size())
            break;
    }
}
