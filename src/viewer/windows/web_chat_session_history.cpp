#include "viewer/windows/web_chat_session_history.h"

#include <QByteArray>
#include <QFile>

#include "support/text/string_tools.h"

namespace {

// The bytes of the UTF-8 character that starts at the position.
size_t characterLength(std::string_view text, size_t at)
{
    size_t length = 1;
    while (at + length < text.size() && isUtf8Continuation(text[at + length]))
        ++length;
    return length;
}

// A text stream drops the byte order mark; so does the file's first line.
std::string_view withoutByteOrderMark(std::string_view text)
{
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark)
        text.remove_prefix(byteOrderMark.size());
    return text;
}

} // namespace

WebChatSessionHistory::WebChatSessionHistory(const QString& fileName) : _fileName(fileName) {}

// One read of the whole file, split into lines as bytes: a text stream took
// seconds over one line of many megabytes. Text mode drops carriage returns
// as the stream did.
bool WebChatSessionHistory::load()
{
    QFile file(_fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    _messages.clear();
    const QByteArray bytes = file.readAll();
    std::string_view rest =
        withoutByteOrderMark(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    while (!rest.empty())
    {
        const size_t end = rest.find('\n');
        parseUtf8Line(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return !_messages.isEmpty();
}

void WebChatSessionHistory::parseLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8();
    parseUtf8Line(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void WebChatSessionHistory::parseUtf8Line(std::string_view line)
{
    static constexpr std::string_view end = "</m>";
    size_t start = 0;
    for (size_t found = findBytes(line, end, start); found != std::string_view::npos;
         found = findBytes(line, end, start))
    {
        const size_t pieceEnd = found + end.size();
        ESL_String text(line.data() + start, pieceEnd - start, 0);
        HistoryMsg msg;
        if (convertHistoryMsg(msg, text, true))
            _messages.append(msg);
        if (pieceEnd >= line.size())
            break;
        start = pieceEnd + characterLength(line, pieceEnd);
    }
}
