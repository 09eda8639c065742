#include "viewer/windows/web_chat_session_history.h"

#include <QByteArray>
#include <QFile>
#include <cstring>
#include <string>
#include <vector>

#include "support/text/string_tools.h"

namespace {

// A text stream drops the byte order mark; so does the file's first line.
std::string_view withoutByteOrderMark(std::string_view text)
{
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark)
        text.remove_prefix(byteOrderMark.size());
    return text;
}

// A string, not a byte array: the byte array grew by no more than each piece
// appended, copying the whole line each time.
void appendWithoutCarriageReturns(std::string& line, std::string_view bytes)
{
    for (size_t at = bytes.find('\r'); at != std::string_view::npos; at = bytes.find('\r'))
    {
        line.append(bytes.substr(0, at));
        bytes.remove_prefix(at + 1);
    }
    line.append(bytes);
}

} // namespace

WebChatSessionHistory::WebChatSessionHistory(const QString& fileName) : _fileName(fileName) {}

// Read in pieces and split into lines as bytes: a text stream took seconds
// over one line of many megabytes, and so did a read in text mode; a copy of
// the whole file would stand beside its messages. Every carriage return is
// dropped, as a read in text mode drops it.
bool WebChatSessionHistory::load()
{
    QFile file(_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    _messages.clear();
    reserveMessages(file.size());
    std::vector<char> piece(kReadPieceBytes);
    std::string line;
    bool firstLine = true;
    const auto parseWholeLine = [&] {
        parseUtf8Line(firstLine ? withoutByteOrderMark(line) : std::string_view(line));
        firstLine = false;
        line.clear();
    };
    for (qint64 got = 0; (got = file.read(piece.data(), kReadPieceBytes)) > 0;)
    {
        std::string_view rest(piece.data(), static_cast<size_t>(got));
        for (size_t end = rest.find('\n'); !rest.empty(); end = rest.find('\n'))
        {
            appendWithoutCarriageReturns(line, rest.substr(0, end));
            if (end == std::string_view::npos)
                break;
            parseWholeLine();
            rest.remove_prefix(end + 1);
        }
    }
    if (!line.empty())
        parseWholeLine();
    return !_messages.isEmpty();
}

void WebChatSessionHistory::parseLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    parseUtf8Line(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// Each piece runs from an element's head through the next "</m>"; whatever
// stands before the head (nothing, a blank, any other separator) is skipped,
// so elements written back to back are each kept.
void WebChatSessionHistory::parseUtf8Line(std::string_view line)
{
    for (size_t start = findBytes(line, kHistoryMsgHead); start != std::string_view::npos;
         start = findBytes(line, kHistoryMsgHead, start))
    {
        const size_t found = findBytes(line, kHistoryMsgEnd, start);
        if (found == std::string_view::npos)
            break;
        const size_t pieceEnd = found + kHistoryMsgEnd.size();
        ESL_String text(line.data() + start, pieceEnd - start, 0);
        HistoryMsg msg;
        if (convertHistoryMsg(msg, text, true))
        {
            shareSenderName(msg);
            _messages.append(msg);
        }
        start = pieceEnd;
    }
}

// Room for as many messages as the file could hold, taken at once: growing
// the list step by step copies it and frees the old copies, and the C
// library answers a large block freed by taking every later one up to that
// size from its heap, where the view's document then grows by copying, which
// held a turn of the event loop for a tenth of a second. Room never written
// is not resident.
void WebChatSessionHistory::reserveMessages(qint64 fileBytes)
{
    constexpr qint64 smallestElementBytes = 49; // <m v="1"><s t="" s="" n="" l=""/><b t=""></b></m>
    _messages.reserve(static_cast<qsizetype>(fileBytes / smallestElementBytes));
}

void WebChatSessionHistory::shareSenderName(HistoryMsg& msg)
{
    const ESL_String& name = msg.senderName;
    for (const ESL_String& recent : _recentNames)
    {
        if (recent.length() == name.length() && std::memcmp(recent.c_str(), name.c_str(), name.length()) == 0)
        {
            msg.senderName = recent;
            return;
        }
    }
    _recentNames[_nextRecentName] = name;
    _nextRecentName = (_nextRecentName + 1) % _recentNames.size();
}
