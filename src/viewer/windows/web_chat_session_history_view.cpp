#include "viewer/windows/web_chat_session_history_view.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "support/text/string_tools.h"
#include "viewer/translatable_string.h"
#include "viewer/windows/web_chat_session_history.h"

namespace {

const int inviteSenderType = 2;

// How far back from a paragraph's end a blank is looked for to go on after.
constexpr qsizetype kBlankLookBack = 128;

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

// How far before a cut a grapheme boundary finder may start, at a place
// that plainly starts a character.
constexpr qsizetype kFinderLookBack = 64;

// Whether a character as the reader sees it surely starts at at, from the
// code units around it alone: below U+0300 nothing joins the code point
// before it, but a line feed after a carriage return. Where this does not
// tell, a grapheme boundary finder must, which analyses all the text it is
// given as it is made. The text's start and its end are boundaries, with no
// code unit on their other side to look at.
bool plainlyStartsCharacter(QStringView text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return true;
    const QChar before = text[at - 1];
    const QChar after = text[at];
    return before.unicode() < 0x300 && after.unicode() < 0x300 && !(before == u'\r' && after == u'\n');
}

// The start of the UTF-8 text up to length, a whole number of code points,
// moved back to where a character as the reader sees it starts (a flag, an
// emoji sequence, a letter and its marks), length with it. It stays put where
// that character alone is longer, or is no valid UTF-8. Only that start and
// the code point after it are decoded.
QString wholeCharacters(std::string_view bytes, size_t& length)
{
    const size_t seen = utf8CutLength(bytes, length + 4);
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(seen));
    const qsizetype fits =
        text.size() - QString::fromUtf8(bytes.data() + length, static_cast<qsizetype>(seen - length)).size();
    if (fits > 0 && fits < text.size() && !plainlyStartsCharacter(text, fits))
    {
        // The finder starts where a character plainly starts, shortly before
        // the cut, so that it analyses little of a long message; from the
        // message's start only where no such place is near (in a long run of
        // flags, whose halves pair up from the run's start).
        qsizetype start = 0;
        for (qsizetype at = fits - 1; at > 0 && fits - at <= kFinderLookBack; --at)
        {
            if (plainlyStartsCharacter(text, at))
            {
                start = at;
                break;
            }
        }
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.constData() + start, text.size() - start);
        characters.setPosition(fits - start);
        const qsizetype previous = characters.isAtBoundary() ? -1 : characters.toPreviousBoundary();
        const qsizetype cut = start + previous;
        if (previous >= 0 && cut > 0)
        {
            const QStringView left = QStringView(text).sliced(cut, fits - cut);
            if (!left.contains(QChar::ReplacementCharacter))
            {
                length -= static_cast<size_t>(left.toUtf8().size());
                text.truncate(cut);
                return text;
            }
        }
    }
    text.truncate(fits);
    return text;
}

// As much of the UTF-8 text as the budget of bytes allows, never ending
// inside a character; what it takes leaves the budget, and a text that does
// not fit sets cut. Only the part shown is decoded.
QString leadingText(const ESL_String& utf8, qsizetype& budget, bool& cut)
{
    const std::string_view bytes(utf8.c_str(), utf8.length());
    size_t length = utf8CutLength(bytes, static_cast<size_t>(budget));
    if (length == bytes.size())
    {
        budget -= static_cast<qsizetype>(length);
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(length));
    }
    cut = true;
    QString shown = wholeCharacters(bytes, length);
    budget -= static_cast<qsizetype>(length);
    return shown;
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

// How far past a place a grapheme boundary finder must see to tell whether
// a character starts there: the rules look at the next code point only.
constexpr qsizetype kBoundaryLookAhead = 2;

// Where a line that does not fit goes on in a new paragraph: after the last
// blank of the text before limit, if one is near, else at limit; either moved
// back to where a character as the reader sees it starts, so that a flag, an
// emoji sequence or a letter and its marks stay together. from is such a
// start; only the text from there on is looked at, which keeps the work per
// paragraph bounded.
qsizetype paragraphBreak(const QString& text, qsizetype from, qsizetype limit)
{
    // The paragraph written into is full already: all goes on in a new one.
    if (limit <= from)
        return from;
    // Made only where the code units around a place do not tell.
    std::optional<QTextBoundaryFinder> characters;
    const auto finder = [&]() -> QTextBoundaryFinder& {
        if (!characters)
        {
            const qsizetype end = std::min(text.size(), limit + kBoundaryLookAhead);
            characters.emplace(QTextBoundaryFinder::Grapheme, text.constData() + from, end - from);
        }
        return *characters;
    };
    const auto startsCharacter = [&](qsizetype at) {
        if (plainlyStartsCharacter(text, at))
            return true;
        finder().setPosition(at - from);
        return finder().isAtBoundary();
    };
    const qsizetype lowest = std::max(from, limit - kBlankLookBack);
    for (qsizetype at = limit; at > lowest; --at)
    {
        if (text[at - 1].isSpace() && startsCharacter(at))
            return at;
    }
    if (startsCharacter(limit))
        return limit;
    if (finder().toPreviousBoundary() > 0)
        return from + finder().position();
    // One character longer than a paragraph: cut it, but not a code point.
    return text[limit].isLowSurrogate() && text[limit - 1].isHighSurrogate() ? limit - 1 : limit;
}

// Writes one message's line at the document's end, going on in a new
// paragraph marked as continued whenever the one written fills up.
class LineWriter
{
public:
    explicit LineWriter(QTextCursor& end) : _end(end), _start(end.position())
    {
        if (!_end.atStart())
            _end.insertBlock();
        _end.block().setUserState(-1);
    }

    void write(const QString& text, const QTextCharFormat& format)
    {
        qsizetype at = 0;
        while (text.size() - at > WebChatSessionHistoryView::kMaxParagraphCharacters - _inParagraph)
        {
            const qsizetype cut =
                paragraphBreak(text, at, at + WebChatSessionHistoryView::kMaxParagraphCharacters - _inParagraph);
            _end.insertText(text.sliced(at, cut - at), format);
            _end.insertBlock();
            _end.block().setUserState(WebChatSessionHistoryView::kContinuedLine);
            _inParagraph = 0;
            at = cut;
        }
        _end.insertText(text.sliced(at), format);
        _inParagraph += text.size() - at;
    }

    qsizetype written() const { return _end.position() - _start; }

private:
    QTextCursor& _end;
    const int _start;
    qsizetype _inParagraph = 0;
};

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
    _toTheEnd.setSingleShot(true);
    _toTheEnd.setInterval(0);
    connect(&_toTheEnd, &QTimer::timeout, this, &WebChatSessionHistoryView::settleAtTheEnd);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        keepTheEndInView();
        _toTheEnd.start();
    });
    // Decided before the move is made: the paragraphs it brings into view
    // are laid out as it is made, and the range grows under it.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            [this] { _followTheEnd = verticalScrollBar()->sliderPosition() == verticalScrollBar()->maximum(); });
}

WebChatSessionHistoryView::~WebChatSessionHistoryView() = default;

void WebChatSessionHistoryView::setHistory(WebChatSessionHistory* history)
{
    _feed.stop();
    _history.reset(history);
    _messages = _history ? _history->takeMessages() : QList<HistoryMsg>();
    _nextMessage = 0;
    clear();
    _followTheEnd = true;
    if (_history)
        showNextMessages();
}

void WebChatSessionHistoryView::showTooLarge()
{
    setHistory(nullptr);
    setPlainText(Pemtor::translate(tsTranscriptTooLarge));
}

void WebChatSessionHistoryView::setTurnClock(TurnBudget::Clock clock)
{
    _turn.setClock(std::move(clock));
}

// A message's texts are let go once its line is in the document.
void WebChatSessionHistoryView::showNextMessages()
{
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    _turn.start();
    for (bool first = true; _nextMessage < _messages.size() && (first || !_turn.spent()); first = false)
    {
        HistoryMsg& msg = _messages[_nextMessage++];
        _turn.spend(appendMessage(end, msg));
        msg = HistoryMsg();
    }
    end.endEditBlock();
    if (_nextMessage < _messages.size())
    {
        _feed.start();
        return;
    }
    _messages = QList<HistoryMsg>();
    emit historyShown();
}

qsizetype WebChatSessionHistoryView::appendMessage(QTextCursor& end, const HistoryMsg& msg)
{
    if (!isShown(msg))
        return 0;
    qsizetype budget = kMaxShownMessageBytes;
    bool cut = false;
    const QString name = leadingText(msg.senderName, budget, cut);
    const QString rest = msg.type == HMT_Text ? QStringLiteral(": ") + leadingText(msg.text, budget, cut)
                                              : QLatin1Char(' ') + stateText(msg.state);
    LineWriter line(end);
    line.write(timePrefix(msg.time), greyFormat());
    line.write(name, boldFormat());
    line.write(rest, QTextCharFormat());
    if (cut)
        line.write(cutNote(kMaxShownMessageBytes - budget, msg), greyFormat());
    return line.written();
}

// The paragraph separators before continued paragraphs are left out; the
// others end lines.
QMimeData* WebChatSessionHistoryView::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    const int start = selection.selectionStart();
    const QString shown = QTextDocumentFragment(selection).toPlainText();
    std::vector<qsizetype> joins;
    const QTextBlock last = document()->findBlock(selection.selectionEnd());
    for (QTextBlock block = document()->findBlock(start); block.isValid() && block != last;)
    {
        block = block.next();
        if (block.userState() == kContinuedLine)
            joins.push_back(block.position() - 1 - start);
    }
    QString text;
    text.reserve(shown.size() - static_cast<qsizetype>(joins.size()));
    qsizetype from = 0;
    for (const qsizetype join : joins)
    {
        text += QStringView(shown).sliced(from, join - from);
        from = join + 1;
    }
    text += QStringView(shown).sliced(from);
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

// The scroll bar counts lines, and a paragraph not yet laid out counts as
// one. As paragraphs are laid out, the plain-text view sets the value anew
// after the range has changed, to keep its top paragraph, and a change of
// value can lay out paragraphs and change the range before the change is
// signalled: the value seen then says nothing of where the user left the
// view. Only the user's moves decide whether the view follows the end, and
// it goes to the end again once the view is done with the change.
void WebChatSessionHistoryView::keepTheEndInView()
{
    if (_followTheEnd && !_userMoving)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// The scroll bar's maximum is the line count, less the lines that fill the
// view from the bottom, as they stood when the range was set. After a resize
// the plain-text view lays paragraphs out at the new width as it sets the
// range and goes to the end, without counting its range anew: their lines are
// left out of the maximum, and at the maximum the last lines stay below the
// view. Once the view is done with the change, the paragraphs a view at the
// end shows are laid out at its width and the layout's size is signalled
// again, which counts the range anew, until the last line shows or the range
// stays. That lays out about one view's height of paragraphs, however long
// the transcript.
void WebChatSessionHistoryView::settleAtTheEnd()
{
    keepTheEndInView();
    QScrollBar* bar = verticalScrollBar();
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    constexpr int kMostRounds = 8;
    for (int round = 0; round < kMostRounds && _followTheEnd && !_userMoving && !endInView(); ++round)
    {
        const int maximum = bar->maximum();
        const qreal height = viewport()->height();
        qreal filled = 0;
        for (QTextBlock block = document()->lastBlock(); block.isValid() && filled < height; block = block.previous())
            filled += blockBoundingRect(block).height();
        emit layout->documentSizeChanged(layout->documentSize());
        keepTheEndInView();
        if (bar->maximum() == maximum)
            break;
    }
}

template <typename Handle>
bool WebChatSessionHistoryView::handleUserMove(Handle handle)
{
    if (_userMoving)
        return handle();
    // An event that leaves the view where it was (a copy, a click on a line
    // in full view) keeps the choice.
    const QScrollBar* bar = verticalScrollBar();
    const int before = bar->value();
    _userMoving = true;
    const bool handled = handle();
    _userMoving = false;
    if (bar->value() != before)
        _followTheEnd = bar->value() == bar->maximum() || endInView();
    return handled;
}

// A move through the text cursor to the end (Ctrl+End, a selection dragged
// down) puts the last line at the bottom, which may leave the scroll bar a
// line short of its maximum: the maximum lets the top line show whole instead.
// Nor does the maximum prove the end in view (see settleAtTheEnd). Only the
// paragraphs in view are looked at.
bool WebChatSessionHistoryView::endInView() const
{
    const qreal height = viewport()->height();
    QTextBlock block = firstVisibleBlock();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    while (block.isValid() && top < height)
    {
        // Lays the paragraph out, if it is not yet.
        const qreal blockHeight = blockBoundingRect(block).height();
        if (!block.next().isValid())
        {
            const QTextLayout* layout = block.layout();
            const int lines = layout->lineCount();
            return lines == 0 || top + layout->lineAt(lines - 1).naturalTextRect().bottom() <= height;
        }
        top += blockHeight;
        block = block.next();
    }
    return false;
}

bool WebChatSessionHistoryView::event(QEvent* event)
{
    // The timer is the one that scrolls while the mouse selects past an edge.
    const bool move = event->type() == QEvent::KeyPress ||
                      (event->type() == QEvent::Timer && QGuiApplication::mouseButtons() != Qt::NoButton);
    if (!move)
        return QPlainTextEdit::event(event);
    return handleUserMove([&] { return QPlainTextEdit::event(event); });
}

bool WebChatSessionHistoryView::viewportEvent(QEvent* event)
{
    switch (event->type())
    {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel: return handleUserMove([&] { return QPlainTextEdit::viewportEvent(event); });
    default: return QPlainTextEdit::viewportEvent(event);
    }
}
