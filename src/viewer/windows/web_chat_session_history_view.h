// The main window's read-only view of a web chat transcript: one paragraph
// per message, names and texts shown as plain text.
#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QTimer>
#include <memory>

class WebChatSessionHistory;
struct HistoryMsg;
class QTextCursor;

// A plain-text document: a rich-text one lays the whole transcript out before
// it can scroll to its end, which froze the window on a long transcript.
// Memory: a transcript shown takes at most 8 times its file's size, the
// transcript and the view's document together (bench/transcript_bench
// measures 2.4 times for one message at the size limit, 7.5 times for 258,048
// tiny messages, some 500 bytes for each message and its line).
class WebChatSessionHistoryView : public QPlainTextEdit
{
    Q_OBJECT

public:
    // The most of one message's name and text shown, in UTF-8 bytes; the rest
    // is left out with a note. Laying out a line without a break point costs
    // the square of its length: a 16 MiB one took minutes.
    static constexpr qsizetype kMaxShownMessageBytes = qsizetype{64} << 10;

    // The object name is set only when given.
    explicit WebChatSessionHistoryView(QWidget* parent = nullptr, const char* name = nullptr);
    ~WebChatSessionHistoryView() override;

    // Takes the transcript over (dropping the one shown before), clears the
    // view and shows its messages: the first ones at once, the others turn
    // by turn of the event loop.
    void setHistory(WebChatSessionHistory* history);
    const WebChatSessionHistory* history() const { return _history.get(); }
    // True while messages of the transcript wait to be shown.
    bool showingHistory() const { return _feed.isActive(); }
    // Drops the transcript shown and says that this one is too large to show.
    void showTooLarge();

signals:
    // Every message of the transcript set last is shown.
    void historyShown();

private:
    void showNextMessages();
    void appendMessage(QTextCursor& end, const HistoryMsg& msg);
    // A view scrolled to its end stays there as the transcript grows and its
    // lines wrap anew, as a chat window does; one scrolled back stays put.
    void keepTheEndInView(int maximum);

    std::unique_ptr<WebChatSessionHistory> _history;
    qsizetype _nextMessage = 0;
    int _lastMaximum = 0;
    QTimer _feed;
};
