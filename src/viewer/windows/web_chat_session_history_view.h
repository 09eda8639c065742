// The main window's read-only view of a web chat transcript: one paragraph
// per message, names and texts shown as plain text.
#pragma once

#include <QList>
#include <QTextBrowser>
#include <memory>

class WebChatSessionHistory;
struct HistoryMsg;

class WebChatSessionHistoryView : public QTextBrowser
{
    Q_OBJECT

public:
    // The object name is set only when given.
    explicit WebChatSessionHistoryView(QWidget* parent = nullptr, const char* name = nullptr);
    ~WebChatSessionHistoryView() override;

    // Takes the transcript over (dropping the one shown before), clears the
    // view and shows its messages; null leaves the view empty.
    void setHistory(WebChatSessionHistory* history);
    const WebChatSessionHistory* history() const { return _history.get(); }
    // Drops the transcript shown and says that this one is too large to show.
    void showTooLarge();

private:
    void appendMessages(const QList<HistoryMsg>& messages);
    // The paragraph shown for a message; empty for one that is not shown.
    static QString messageHtml(const HistoryMsg& msg);

    std::unique_ptr<WebChatSessionHistory> _history;
};
