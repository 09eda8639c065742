// The main window's read-only view of a web chat transcript: one paragraph
// per message, names and texts shown as plain text.
#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QTimer>
#include <memory>

#include "viewer/windows/turn_budget.h"
#include "viewer/windows/web_chat_session_history_format.h"

class WebChatSessionHistory;
class QTextCursor;

// A plain-text document: a rich-text one lays the whole transcript out before
// it can scroll to its end, which froze the window on a long transcript.
// Memory: a transcript shown takes at most 8 times its file's size in
// resident memory, the transcript and the view's document together
// (bench/transcript_bench measures the growth of the resident size: 6.5 times
// for 258,111 tiny messages at the size limit, 7.2 at its peak while they
// are shown, some 420 bytes for each message and its line; 3.5 times for 255
// messages of 64 KiB).
class WebChatSessionHistoryView : public QPlainTextEdit
{
    Q_OBJECT

public:
    // The most of one message's name and text shown, in UTF-8 bytes; the rest
    // is left out with a note. Laying out a line without a break point costs
    // the square of its length: a 16 MiB one took minutes.
    static constexpr qsizetype kMaxShownMessageBytes = qsizetype{64} << 10;
    // A message's line goes on in a new paragraph of the document after at
    // most this many characters, preferably after a blank near the end: the
    // plain-text document lays out a whole paragraph whenever any of it
    // shows, and laying out 64 KiB without a break point took a quarter of a
    // second. Such paragraphs carry kContinuedLine as their user state, and
    // a copy joins them to the line before as one.
    static constexpr qsizetype kMaxParagraphCharacters = 2048;
    static constexpr int kContinuedLine = 1;
    // One turn of the event loop adds messages until it has added this many
    // characters or spent this many milliseconds, and at least one message:
    // with the layout of what then shows, the window answers within about
    // 50 ms while a long transcript fills the view.
    static constexpr qsizetype kCharactersPerTurn = qsizetype{256} << 10;
    static constexpr qint64 kMillisecondsPerTurn = 20;

    // The object name is set only when given.
    explicit WebChatSessionHistoryView(QWidget* parent = nullptr, const char* name = nullptr);
    ~WebChatSessionHistoryView() override;

    // Takes the transcript over (dropping the one shown before), clears the
    // view and shows its messages: the first ones at once, the others turn
    // by turn of the event loop. The view takes the messages out of the
    // transcript; it keeps the transcript's file name.
    void setHistory(WebChatSessionHistory* history);
    const WebChatSessionHistory* history() const { return _history.get(); }
    // True while messages of the transcript wait to be shown.
    bool showingHistory() const { return _feed.isActive(); }
    // Drops the transcript shown and says that this one is too large to show.
    void showTooLarge();
    // The clock that times each turn's budget.
    void setTurnClock(TurnBudget::Clock clock);

signals:
    // Every message of the transcript set last is shown.
    void historyShown();

protected:
    // The selected text as shown, each line that goes on in further
    // paragraphs whole.
    QMimeData* createMimeDataFromSelection() const override;
    // Keys and the mouse move the view through the text cursor: where such
    // a move leaves it decides whether it follows the end.
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void showNextMessages();
    // Appends the message's line; gives the characters it added.
    qsizetype appendMessage(QTextCursor& end, const HistoryMsg& msg);
    // A view scrolled to its end stays there as the transcript grows and its
    // lines wrap anew, as a chat window does; one scrolled back stays put.
    void keepTheEndInView();
    // Once the view is done with a change: goes to the end, and makes sure
    // the last line shows there.
    void settleAtTheEnd();
    // Whether the last line of the text shows whole.
    bool endInView() const;
    // Handles one of the user's moves; the view does not go to its end
    // meanwhile.
    template <typename Handle>
    bool handleUserMove(Handle handle);

    std::unique_ptr<WebChatSessionHistory> _history;
    QList<HistoryMsg> _messages;
    qsizetype _nextMessage = 0;
    TurnBudget _turn{kCharactersPerTurn, kMillisecondsPerTurn};
    bool _followTheEnd = true;
    bool _userMoving = false;
    QTimer _feed;
    QTimer _toTheEnd;
};
