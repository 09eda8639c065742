#include "viewer/windows/web_chat_session_history_view.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "support/text/string_tools.h"
#include "viewer/translatable_string.h"
#include "viewer/windows/web_chat_session_history.h"

namespace {

const int inviteSenderType = 2;

// One turn of the event loop shows at most this many messages, and no more
// once it has shown this many characters: about 50 ms of work on a desktop,
// so the window keeps answering while a long transcript fills the view.
constexpr int kMessagesPerTurn = 1000;
constexpr int kCharactersPerTurn = int{64} << 10;

// Translated in the plain object context, like the other texts of the view.
QString stateText(int state)
{
    switch (state)
    {
    case 0: return QCoreApplication::translate("QObject", "left chat");
    case 1: return QCoreApplication::translate("QObject", "entered chat in monitor mode");
    case 2: return QCoreApplication::translate("QObject", "entered chat in whisper mode");
    case 3: return QCoreApplication::translate("QObject", "entered chat");
    default: return QCoreApplication::translate("QObject", "in unknown state");
    }
}

bool isShown(const HistoryMsg& msg)
{
    return msg.type == HMT_Text || (msg.type == HMT_SenderState && msg.senderType != inviteSenderType);
}

// As much of the UTF-8 text as the budget of bytes allows, never ending
// inside a character; what it takes leaves the budget, and a text that does
// not fit sets cut. Only the part shown is decoded.
QString leadingText(const ESL_String& utf8, qsizetype& budget, bool& cut)
{
    const std::string_view bytes(utf8.c_str(), utf8.length());
    const auto length = static_cast<qsizetype>(utf8CutLength(bytes, static_cast<size_t>(budget)));
    cut = cut || length < static_cast<qsizetype>(bytes.size());
    budget -= length;
    return QString::fromUtf8(bytes.data(), length);
}

QString timePrefix(ESL_INT64 time)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time).toLocalTime();
    return QStringLiteral("[%1] ").arg(QLocale::system().toString(local, QLocale::ShortFormat));
}

QString cutNote(qsizetype shownBytes, const HistoryMsg& msg)
{
    const qsizetype allBytes = static_cast<qsizetype>(msg.senderName.length() + msg.text.length());
    return QLatin1Char(' ') + QCoreApplication::translate("QObject", "[message cut: %1 of its %2 bytes shown]")
                                  .arg(shownBytes)
                                  .arg(allBytes);
}

const QTextCharFormat& greyFormat()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat grey;
        grey.setForeground(QColor(QStringLiteral("grey")));
        return grey;
    }();
    return format;
}

const QTextCharFormat& boldFormat()
{
    static const QTextCharFormat format = [] {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        return bold;
    }();
    return format;
}

} // namespace

WebChatSessionHistoryView::WebChatSessionHistoryView(QWidget* parent, const char* name) : QPlainTextEdit(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTabChangesFocus(true);
    // Nobody edits the view: an undo history would hold every message twice.
    document()->setUndoRedoEnabled(false);
    _feed.setSingleShot(true);
    _feed.setInterval(0);
    connect(&_feed, &QTimer::timeout, this, &WebChatSessionHistoryView::showNextMessages);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int /*minimum*/, int maximum) { keepTheEndInView(maximum); });
}

WebChatSessionHistoryView::~WebChatSessionHistoryView() = default;

void WebChatSessionHistoryView::setHistory(WebChatSessionHistory* history)
{
    _feed.stop();
    _history.reset(history);
    _nextMessage = 0;
    clear();
    if (_history)
        showNextMessages();
}

void WebChatSessionHistoryView::showTooLarge()
{
    setHistory(nullptr);
    setPlainText(Pemtor::translate(tsTranscriptTooLarge));
}

void WebChatSessionHistoryView::showNextMessages()
{
    const QList<HistoryMsg>& messages = _history->messages();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    const int start = end.position();
    end.beginEditBlock();
    for (int count = 0; _nextMessage < messages.size() && count < kMessagesPerTurn; ++count)
    {
        appendMessage(end, messages[_nextMessage++]);
        if (end.position() - start >= kCharactersPerTurn)
            break;
    }
    end.endEditBlock();
    if (_nextMessage < messages.size())
    {
        _feed.start();
        return;
    }
    emit historyShown();
}

void WebChatSessionHistoryView::appendMessage(QTextCursor& end, const HistoryMsg& msg)
{
    if (!isShown(msg))
        return;
    qsizetype budget = kMaxShownMessageBytes;
    bool cut = false;
    const QString name = leadingText(msg.senderName, budget, cut);
    const QString rest = msg.type == HMT_Text ? QStringLiteral(": ") + leadingText(msg.text, budget, cut)
                                              : QLatin1Char(' ') + stateText(msg.state);
    if (!end.atStart())
        end.insertBlock();
    end.insertText(timePrefix(msg.time), greyFormat());
    end.insertText(name, boldFormat());
    end.insertText(rest, QTextCharFormat());
    if (cut)
        end.insertText(cutNote(kMaxShownMessageBytes - budget, msg), greyFormat());
}

void WebChatSessionHistoryView::keepTheEndInView(int maximum)
{
    if (verticalScrollBar()->value() == _lastMaximum)
        verticalScrollBar()->setValue(maximum);
    _lastMaximum = maximum;
}
