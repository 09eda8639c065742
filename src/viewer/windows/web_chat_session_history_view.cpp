#include "viewer/windows/web_chat_session_history_view.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocumentFragment>

#include "viewer/translatable_string.h"
#include "viewer/windows/web_chat_session_history.h"

namespace {

const int inviteSenderType = 2;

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

// A transcript comes from outside: its names and texts are shown as they were
// typed, never rendered as markup or links.
QString escaped(const ESL_String& utf8)
{
    return QString::fromUtf8(utf8.c_str(), static_cast<qsizetype>(utf8.length())).toHtmlEscaped();
}

QString timePrefix(ESL_INT64 time)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time).toLocalTime();
    return QStringLiteral("<font color='grey'>[%1]</font> ")
        .arg(QLocale::system().toString(local, QLocale::ShortFormat));
}

} // namespace

WebChatSessionHistoryView::WebChatSessionHistoryView(QWidget* parent, const char* name) : QTextBrowser(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

WebChatSessionHistoryView::~WebChatSessionHistoryView() = default;

void WebChatSessionHistoryView::setHistory(WebChatSessionHistory* history)
{
    _history.reset(history);
    clear();
    if (!_history)
        return;
    appendMessages(_history->messages());
}

void WebChatSessionHistoryView::showTooLarge()
{
    setHistory(nullptr);
    setPlainText(Pemtor::translate(tsTranscriptTooLarge));
}

// Inserts what QTextEdit::append() would for each message, in one edit block:
// append() lays the document out again per message, which froze the window
// for seconds on a transcript of many short messages.
void WebChatSessionHistoryView::appendMessages(const QList<HistoryMsg>& messages)
{
    QTextDocument* doc = document();
    const QTextCharFormat charFormat = textCursor().charFormat();
    QTextCursor end(doc);
    end.beginEditBlock();
    for (const HistoryMsg& msg : messages)
    {
        const QString html = messageHtml(msg);
        if (html.isEmpty())
            continue;
        end.movePosition(QTextCursor::End);
        if (doc->isEmpty())
        {
            end.setCharFormat(charFormat);
        }
        else
        {
            end.insertBlock(textCursor().blockFormat(), charFormat);
        }
        end.insertFragment(QTextDocumentFragment::fromHtml(html, doc));
    }
    end.endEditBlock();
    // Like append() after clear(): the view follows the last message. The
    // document is laid out lazily and reports its new height later; the
    // scroll range is needed now.
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QString WebChatSessionHistoryView::messageHtml(const HistoryMsg& msg)
{
    if (msg.type == HMT_Text)
    {
        return timePrefix(msg.time) + QStringLiteral("<b>%1</b>: %2").arg(escaped(msg.senderName), escaped(msg.text));
    }
    if (msg.type == HMT_SenderState && msg.senderType != inviteSenderType)
    {
        return timePrefix(msg.time) + QStringLiteral("<b>%1</b> %2").arg(escaped(msg.senderName), stateText(msg.state));
    }
    return {};
}
