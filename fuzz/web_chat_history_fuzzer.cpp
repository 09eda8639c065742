// Feeds arbitrary bytes, read as UTF-8 lines, to the chat transcript's line
// reader. It must end on every input, add at most one message per "</m>",
// and every message it keeps must read back the same after being written.
#include <cstddef>
#include <cstdint>
#include <string>

#include <QString>

#include "ipc/text/ipc_id_text.h"
#include "viewer/windows/web_chat_session_history.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool sameText(const ESL_String& a, const ESL_String& b)
{
    return a.length() == b.length() && std::char_traits<char>::compare(a.c_str(), b.c_str(), a.length()) == 0;
}

// An id is written as "<Invalid TID>" whenever it is invalid, whatever its
// fields held.
bool sameId(const TID& a, const TID& b)
{
    if (!TID_is_valid(a))
        return !TID_is_valid(b);
    return a.idx == b.idx && a.hash == b.hash;
}

void checkWrittenBack(const HistoryMsg& msg)
{
    ESL_String written;
    HistoryMsg copy = msg;
    check(convertHistoryMsg(copy, written, false));
    HistoryMsg again;
    check(str2hmsg(written, again));
    check(again.senderType == msg.senderType && again.senderState == msg.senderState);
    check(sameText(again.senderName, msg.senderName) && sameId(again.senderId, msg.senderId));
    check(again.type == msg.type && again.time == msg.time);
    if (msg.type == HMT_Text)
        check(sameText(again.text, msg.text));
    else
        check(again.state == msg.state);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    WebChatSessionHistory history{QString()};
    history.parseLine(line);
    check(history.messages().size() <= line.count(QStringLiteral("</m>")));
    for (const HistoryMsg& msg : history.messages())
        checkWrittenBack(msg);
    return 0;
}
