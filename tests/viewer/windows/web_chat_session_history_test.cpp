// The web chat transcript: its element parser and writer, the transcript
// file, and what the view shows of it.

#include "viewer/windows/web_chat_session_history.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/captured_log.h"
#include "common/file_contents.h"
#include "common/temp_folder.h"
#include "scoped_time_zone.h"
#include "viewer/windows/transcript_limit.h"
#include "viewer/windows/web_chat_session_history_view.h"

namespace {

ESL_String bytes(const std::string& text)
{
    return ESL_String(text.data(), text.size(), 0);
}

std::string str(const ESL_String& text)
{
    return std::string(text.c_str(), text.length());
}

struct Parsed_Case
{
    const char* name;
    std::string element;
    int senderType, senderState;
    std::string senderName;
    unsigned idx, hash;
    int type;
    ESL_INT64 time;
    std::string text;
    int state;
    std::string writtenBack; // empty: the element itself
};

const std::string anna = R"(<s t="0" s="3" n="Anna Kunde" l="12.34"/>)";

class Str2hmsg_Parsed : public ::testing::TestWithParam<Parsed_Case>
{};

TEST_P(Str2hmsg_Parsed, ReadsEachFieldAndWritesTheElementBack)
{
    const Parsed_Case& c = GetParam();
    HistoryMsg msg;
    ASSERT_TRUE(str2hmsg(bytes(c.element), msg));
    EXPECT_EQ(msg.senderType, c.senderType);
    EXPECT_EQ(msg.senderState, c.senderState);
    EXPECT_EQ(str(msg.senderName), c.senderName);
    EXPECT_EQ(msg.senderId.idx, c.idx);
    EXPECT_EQ(msg.senderId.hash, c.hash);
    EXPECT_EQ(msg.type, c.type);
    EXPECT_EQ(msg.time, c.time);
    EXPECT_EQ(str(msg.text), c.text);
    EXPECT_EQ(msg.state, c.state);
    ESL_String written;
    ASSERT_TRUE(convertHistoryMsg(msg, written, false));
    EXPECT_EQ(str(written), c.writtenBack.empty() ? c.element : c.writtenBack);
}

INSTANTIATE_TEST_SUITE_P(
    Elements, Str2hmsg_Parsed,
    ::testing::Values(
        Parsed_Case{"Text", R"(<m v="1">)" + anna + R"(<b t="1711540800">Hello, twice?</b></m>)", 0, 3, "Anna Kunde",
                    12, 34, HMT_Text, 1711540800, "Hello, twice?", 0, ""},
        Parsed_Case{"StateChange", R"(<m v="1"><s t="1" s="0" n="Olga" l="3.7"/><b t="1711540804" s="3"></b></m>)", 1,
                    0, "Olga", 3, 7, HMT_SenderState, 1711540804, "", 3, ""},
        Parsed_Case{"InvalidId",
                    R"(<m v="1"><s t="3" s="3" n="System" l="<Invalid TID>"/><b t="5">Session closed.</b></m>)", 3, 3,
                    "System", 0xFFFF, 0, HMT_Text, 5, "Session closed.", 0, ""},
        Parsed_Case{"MarkupKeptAsBytes",
                    R"(<m v="1"><s t="1" s="3" n="a"b" l="1.2"/><b t="7">x </b> <i>No</i> & y</b></m>)", 1, 3, "a\"b",
                    1, 2, HMT_Text, 7, "x </b> <i>No</i> & y", 0, ""},
        Parsed_Case{"Utf8",
                    "<m v=\"1\"><s t=\"0\" s=\"3\" n=\"Zo\xC3\xAB\" l=\"1.9\"/><b t=\"9\">\xF0\x9F\x91\x8B</b></m>", 0,
                    3, "Zo\xC3\xAB", 1, 9, HMT_Text, 9, "\xF0\x9F\x91\x8B", 0, ""},
        Parsed_Case{"IdKeptTo16Bits", R"(<m v="1"><s t="0" s="0" n="n" l="70000.65537"/><b t="1" s="0"></b></m>)", 0, 0,
                    "n", 4464, 1, HMT_SenderState, 1, "", 0,
                    R"(<m v="1"><s t="0" s="0" n="n" l="4464.1"/><b t="1" s="0"></b></m>)"},
        Parsed_Case{"NumbersAsDecimalConversionsRead",
                    R"(<m v=" 1x"><s t="2abc" s="" n="" l="12. 34"/><b t="+8s" s="-1"></b></m>)", 2, 0, "", 0xFFFF, 0,
                    HMT_SenderState, 8, "", -1,
                    R"(<m v="1"><s t="2" s="0" n="" l="<Invalid TID>"/><b t="8" s="-1"></b></m>)"}),
    [](const ::testing::TestParamInfo<Parsed_Case>& info) { return std::string(info.param.name); });

struct Refused_Case
{
    const char* name;
    std::string element;
    std::string logged;
};

class Str2hmsg_Refused : public ::testing::TestWithParam<Refused_Case>
{};

TEST_P(Str2hmsg_Refused, LogsWhyAtLevelOne)
{
    const Refused_Case& c = GetParam();
    Captured_Log log({{"wcs_utils", 1}});
    HistoryMsg msg;
    EXPECT_FALSE(str2hmsg(bytes(c.element), msg));
    EXPECT_NE(log.text().find(c.logged + " in " + c.element), std::string::npos) << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    Elements, Str2hmsg_Refused,
    ::testing::Values(Refused_Case{"Version2", R"(<m v="2">)" + anna + R"(<b t="1">x</b></m>)",
                                   "str2hmsg unsupported version '2' (must be 1)"},
                      Refused_Case{"NoHead", "<m v=1>" + anna, "str2hmsg could not find <m v=\""},
                      Refused_Case{"SenderNotAtOnce", R"(<m v="1"> )" + anna + R"(<b t="1">x</b></m>)",
                                   "str2hmsg could not find <s t=\""},
                      Refused_Case{"IdNotClosed", R"(<m v="1"><s t="0" s="3" n="A" l="1.2"><b t="1">x</b></m>)",
                                   "str2hmsg could not find \"/>"},
                      Refused_Case{"TextNotClosed", R"(<m v="1">)" + anna + R"(<b t="1">x</b> </m>)",
                                   "str2hmsg could not find </b></m>"},
                      Refused_Case{"UnknownKind", R"(<m v="1">)" + anna + R"(<b t="1"/></b></m>)",
                                   "str2hmsg unsupported message type"}),
    [](const ::testing::TestParamInfo<Refused_Case>& info) { return std::string(info.param.name); });

TEST(Hmsg2line, WritesLocalTimeSenderAndWhatHappened)
{
    Scoped_Time_Zone berlin("Europe/Berlin");
    HistoryMsg msg;
    msg.senderType = 1;
    msg.senderName = "Olga";
    msg.senderId = TID{3, 7};
    msg.time = 1711540800; // 2024-03-27 12:00:00 UTC
    msg.text = "Hi";
    EXPECT_EQ(str(hmsg2line(msg)), "2024-03-27 13:00:00 | Agent <Olga> [3.7]: Hi");
    msg.type = HMT_SenderState;
    msg.senderType = 7;
    msg.senderState = 0;
    msg.state = 3;
    EXPECT_EQ(str(hmsg2line(msg)), "2024-03-27 13:00:00 |  <Olga> [3.7]: entered chat");
    std::swap(msg.senderState, msg.state);
    EXPECT_EQ(str(hmsg2line(msg)), "2024-03-27 13:00:00 |  <Olga> [3.7]: left chat");
}

QString element(int time, const QString& text)
{
    return QStringLiteral(R"(<m v="1"><s t="0" s="3" n="A" l="1.2"/><b t="%1">%2</b></m>)").arg(time).arg(text);
}

QStringList texts(const WebChatSessionHistory& history)
{
    QStringList out;
    for (const HistoryMsg& msg : history.messages())
        out << QString::fromUtf8(msg.text.c_str());
    return out;
}

TEST(WebChatSessionHistory, ParseLineKeepsEachElementAndSkipsWhatStandsBetween)
{
    Captured_Log log({{"wcs_utils", 1}});
    WebChatSessionHistory history(QString{});
    history.parseLine(element(1, "one") + " " + element(2, "two"));
    history.parseLine(element(3, "three") + element(4, "back to back"));
    history.parseLine(QStringLiteral(R"(<m v="2"><s/></m>)") + element(5, "after a bad one"));
    history.parseLine(QStringLiteral("junk ") + element(6, "after junk") + " junk");
    history.parseLine(QStringLiteral("no element here"));
    EXPECT_EQ(texts(history), QStringList({"one", "two", "three", "back to back", "after a bad one", "after junk"}));
    EXPECT_EQ(occurrences(log.text(), "str2hmsg"), 1u) << log.text();
}

// Whatever the writer put between two elements, or nothing at all, each
// element is read.
TEST(WebChatSessionHistory, LoadKeepsEveryMessageWhateverSeparatesThem)
{
    struct Separator_Case
    {
        const char* name;
        QString separator;
    };
    const std::vector<Separator_Case> cases = {
        {"None", ""},
        {"Newline", "\n"},
        {"OneBlank", " "},
        {"Blanks", "   "},
        {"CarriageReturnNewline", "\r\n"},
        {"Tab", "\t"},
        {"EmptyLine", "\n\n"},
        {"WideCharacter", "\u00e9"},
        {"BlankAndNewline", " \n"},
    };
    Temp_Folder folder("pemtor-wcs-");
    for (const Separator_Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromStdString(folder.path()) + "/" + c.name + ".chat";
        ASSERT_TRUE(writeFile(path, (element(1, "one") + c.separator + element(2, "two") + c.separator +
                                     element(3, "three") + c.separator)
                                        .toUtf8()));
        WebChatSessionHistory history(path);
        ASSERT_TRUE(history.load());
        EXPECT_EQ(texts(history), QStringList({"one", "two", "three"}));
    }
}

TEST(WebChatSessionHistory, LoadReadsUtf8LinesAndKeepsMessagesWhenTheFileIsMissing)
{
    Temp_Folder folder("pemtor-wcs-");
    const QString path = QString::fromStdString(folder.path()) + "/chat.rrtp";
    ASSERT_TRUE(writeFile(path, (element(1, "Sch\u00f6ne Gr\u00fc\u00dfe \U0001F44B") + "\r\n" + element(2, "b") +
                                 "\n\n" + element(3, "c"))
                                    .toUtf8()));
    WebChatSessionHistory history(path);
    ASSERT_TRUE(history.load());
    EXPECT_EQ(texts(history), QStringList({"Sch\u00f6ne Gr\u00fc\u00dfe \U0001F44B", "b", "c"}));

    WebChatSessionHistory empty(QString::fromStdString(folder.path()) + "/empty");
    ASSERT_TRUE(writeFile(empty.fileName(), "\n"));
    EXPECT_FALSE(empty.load());
    EXPECT_TRUE(empty.messages().isEmpty());

    QFile::remove(path);
    EXPECT_FALSE(history.load());
    EXPECT_EQ(history.messages().size(), 3);
}

// The file is read as bytes; what a text stream dropped is dropped still,
// and the separator after an element may be any one character.
TEST(WebChatSessionHistory, LoadDropsAByteOrderMarkAndCarriageReturnsAndSkipsAWideSeparator)
{
    Temp_Folder folder("pemtor-wcs-");
    const QString path = QString::fromStdString(folder.path()) + "/chat.rrtp";
    ASSERT_TRUE(writeFile(path, "\xEF\xBB\xBF" + (element(1, "a\rb") + "\u00e9" + element(2, "after") + "\U0001F44B" +
                                                  element(3, "wide") + "\r\n" + element(4, "last"))
                                                     .toUtf8()));
    WebChatSessionHistory history(path);
    ASSERT_TRUE(history.load());
    EXPECT_EQ(texts(history), QStringList({"ab", "after", "wide", "last"}));
}

// The file is read piece by piece: a line, and a line end of two bytes, may
// span two pieces.
TEST(WebChatSessionHistory, LoadReadsLinesAcrossItsPieces)
{
    Temp_Folder folder("pemtor-wcs-");
    const qsizetype headBytes = element(1, "").toUtf8().size();
    for (const qsizetype carriageReturnAt :
         {WebChatSessionHistory::kReadPieceBytes - 2, WebChatSessionHistory::kReadPieceBytes - 1,
          WebChatSessionHistory::kReadPieceBytes, 2 * WebChatSessionHistory::kReadPieceBytes + 1})
    {
        SCOPED_TRACE(carriageReturnAt);
        const QString long_(carriageReturnAt - headBytes, 'x');
        const QString path = QString::fromStdString(folder.path()) + "/chat";
        ASSERT_TRUE(writeFile(path, (element(1, long_) + "\r\n" + element(2, "after") + "\r\n").toUtf8()));
        WebChatSessionHistory history(path);
        ASSERT_TRUE(history.load());
        EXPECT_EQ(texts(history), QStringList({long_, "after"}));
    }
}

WebChatSessionHistory* historyOf(const QStringList& lines)
{
    auto* history = new WebChatSessionHistory(QString{});
    for (const QString& line : lines)
        history->parseLine(line);
    return history;
}

// Waits until the view has shown every message; the bound is far beyond what
// the work takes, even on a busy machine.
bool waitUntilShown(WebChatSessionHistoryView& view)
{
    QSignalSpy shown(&view, &WebChatSessionHistoryView::historyShown);
    return !view.showingHistory() || shown.wait(600000);
}

TEST(WebChatSessionHistoryView, ShowsNamesAndTextsAsTypedAndHidesInvitedStateChanges)
{
    WebChatSessionHistoryView view(nullptr, "view");
    EXPECT_FALSE(view.textInteractionFlags() & Qt::LinksAccessibleByMouse);
    view.setHistory(historyOf({
        QStringLiteral(
            R"(<m v="1"><s t="0" s="3" n="<b>Anna</b>" l="1.2"/><b t="1">a <i>No</i> & <a href="x">y</a></b></m>)"),
        QStringLiteral(R"(<m v="1"><s t="2" s="0" n="Carl" l="8.2"/><b t="2" s="3"></b></m>)"),
        QStringLiteral(R"(<m v="1"><s t="2" s="3" n="Carl" l="8.2"/><b t="3">No customs %2</b></m>)"),
        QStringLiteral(R"(<m v="1"><s t="1" s="0" n="Dana %1" l="1.9"/><b t="4" s="1"></b></m>)"),
        QStringLiteral(R"(<m v="1"><s t="1" s="3" n="Dana" l="1.9"/><b t="5" s="9"></b></m>)"),
    }));
    ASSERT_TRUE(waitUntilShown(view));
    const QStringList lines = view.toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 4) << view.toPlainText().toStdString();
    const QStringList expected = {"<b>Anna</b>: a <i>No</i> & <a href=\"x\">y</a>", "Carl: No customs %2",
                                  "Dana %1 entered chat in monitor mode", "Dana in unknown state"};
    for (int i = 0; i < lines.size(); ++i)
    {
        EXPECT_TRUE(lines[i].startsWith('[')) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].endsWith("] " + expected[i])) << lines[i].toStdString();
    }
    const QString html = view.document()->toHtml();
    EXPECT_FALSE(html.contains("href=\"x\"")) << html.toStdString();

    view.setHistory(historyOf({element(1, "next")}));
    EXPECT_TRUE(view.toPlainText().endsWith("] A: next"));
    view.setHistory(nullptr);
    EXPECT_TRUE(view.toPlainText().isEmpty());
    EXPECT_EQ(view.history(), nullptr);
}

// What a copy of the whole view gives, line by line, without the time prefix.
QStringList shownLines(WebChatSessionHistoryView& view)
{
    view.selectAll();
    view.copy();
    QStringList lines;
    for (const QString& line : QGuiApplication::clipboard()->text().split('\n'))
        lines << line.section("] ", 1);
    return lines;
}

// True once the view, scrolled down, shows the end: the view settles the
// scroll bar in the turns after the paragraphs that show are laid out.
bool endInView(const WebChatSessionHistoryView& view)
{
    const QScrollBar* bar = view.verticalScrollBar();
    return bar->maximum() > 0 && QTest::qWaitFor([bar] { return bar->value() == bar->maximum(); }, 600000);
}

// The most characters in one paragraph of the view's document.
int longestParagraph(const WebChatSessionHistoryView& view)
{
    int longest = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length() - 1);
    return longest;
}

QByteArray textElement(const QByteArray& name, const QByteArray& text)
{
    return R"(<m v="1"><s t="0" s="3" n=")" + name + R"(" l="1.2"/><b t="1">)" + text + "</b></m>";
}

struct Cut_Case
{
    const char* name;
    QByteArray senderName, text;
    QString shown;
};

// A message as long as the whole transcript may be: one line without a
// break point, which froze the window for minutes.
Cut_Case wholeTranscriptOfAngleBrackets()
{
    const qsizetype overhead = textElement("A", "").size() + 1;
    const QByteArray text(Pemtor::kDefaultMaxTranscriptBytes - overhead, '<');
    return {"WholeTranscriptOfAngleBrackets", "A", text,
            "A: " + QString(65535, '<') + QString(" [message cut: 65536 of its %1 bytes shown]").arg(text.size() + 1)};
}

// The characters the time prefix takes at the start of a line, which depend
// on the locale: rows that fill a paragraph exactly count it.
qsizetype timePrefixLength()
{
    WebChatSessionHistoryView view(nullptr, "view");
    view.setHistory(historyOf({QString::fromUtf8(textElement("A", "x"))}));
    EXPECT_TRUE(waitUntilShown(view));
    return view.toPlainText().indexOf("] ") + 2;
}

TEST(WebChatSessionHistoryView, AMessagePastTheBoundIsCutWithANoteAndNoCharacterSplit)
{
    const qsizetype bound = WebChatSessionHistoryView::kMaxShownMessageBytes;
    ASSERT_EQ(bound, 65536);
    const qsizetype paragraph = WebChatSessionHistoryView::kMaxParagraphCharacters;
    const qsizetype prefix = timePrefixLength();
    ASSERT_GT(prefix, 2);
    ASSERT_LT(prefix, 100);
    const QByteArray e2 = "\xC3\xA9";                                        // two bytes in UTF-8
    const QByteArray flag = QStringLiteral("\U0001F1E9\U0001F1EA").toUtf8(); // two regional indicators, 8 bytes
    const QByteArray accented = QStringLiteral("e\u0301").toUtf8();          // a letter and its mark, 3 bytes
    const std::vector<Cut_Case> cases = {
        wholeTranscriptOfAngleBrackets(),
        {"JustWithinTheBound", "A", QByteArray(bound - 1, 'x'), "A: " + QString(bound - 1, 'x')},
        {"NotInsideACharacter", "A", e2.repeated(40000),
         "A: " + QString(32767, QChar(0xE9)) + " [message cut: 65535 of its 80001 bytes shown]"},
        {"NameTakesTheWholeBound", QByteArray(bound + 10, 'n'), "hi",
         QString(bound, 'n') + ":  [message cut: 65536 of its 65548 bytes shown]"},
        // The bound falls between the two halves of a flag, and between a
        // letter and its accent.
        {"NotInsideAFlag", "A", "x" + flag.repeated(10000),
         "A: x" + QString::fromUtf8(flag.repeated(8191)) + " [message cut: 65530 of its 80002 bytes shown]"},
        {"NotBeforeAMark", "A", "xx" + accented.repeated(30000),
         "A: xx" + QString::fromUtf8(accented.repeated(21844)) + " [message cut: 65535 of its 90003 bytes shown]"},
        // One flag after plain text: only the text near the bound is looked at.
        {"NotInsideAFlagAfterPlainText", "A", QByteArray(65530, 'x') + flag + "tail",
         "A: " + QString(65530, 'x') + " [message cut: 65531 of its 65543 bytes shown]"},
        // What follows a paragraph filled exactly goes on in a new one: the
        // text after a name that fills it; the note after a text that fills
        // it, whose two-byte characters set where its paragraphs end; the
        // note after one letter with 32,767 marks, a character longer than
        // the bound, which starts a paragraph of its own and fills 16 whole.
        {"TextAfterANameThatFillsTheParagraph", QByteArray(paragraph - prefix, 'n'), "hi",
         QString(paragraph - prefix, 'n') + ": hi"},
        {"NoteAfterATextThatFillsTheParagraph", "A", e2.repeated(prefix + 2) + QByteArray(70000, 'x'),
         "A: " + QString(prefix + 2, QChar(0xE9)) + QString(65535 - 2 * (prefix + 2), 'x') +
             QString(" [message cut: 65536 of its %1 bytes shown]").arg(1 + 2 * (prefix + 2) + 70000)},
        {"NoteAfterMarksThatFillTheParagraph", "A", "A" + QStringLiteral("\u0301").repeated(40000).toUtf8(),
         "A: A" + QStringLiteral("\u0301").repeated(32767) + " [message cut: 65536 of its 80002 bytes shown]"},
    };
    Temp_Folder folder("pemtor-wcs-");
    WebChatSessionHistoryView view(nullptr, "view");
    // Low enough that the shortest line, the letter and its marks in one
    // line each paragraph, does not fit in it.
    view.resize(600, 150);
    view.show();
    for (const Cut_Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromStdString(folder.path()) + "/" + c.name + ".chat";
        const QByteArray file = textElement(c.senderName, c.text) + "\n";
        ASSERT_LE(file.size(), Pemtor::kDefaultMaxTranscriptBytes);
        ASSERT_TRUE(writeFile(path, file));
        auto* history = new WebChatSessionHistory(path);
        ASSERT_TRUE(history->load());

        view.setHistory(history);

        EXPECT_FALSE(view.showingHistory());
        EXPECT_EQ(shownLines(view), QStringList({c.shown}));
        EXPECT_LE(longestParagraph(view), WebChatSessionHistoryView::kMaxParagraphCharacters);
        // Painting lays the paragraphs out; the end, the note, stays in view.
        EXPECT_FALSE(view.viewport()->grab().isNull());
        EXPECT_TRUE(endInView(view));
    }
}

// A clock that moves on by step milliseconds each time it is read.
TurnBudget::Clock steppingClock(qint64 step)
{
    return [step, now = qint64{0}]() mutable { return now += step; };
}

// The characters each turn of the event loop added, in order.
class Turn_Tracker
{
public:
    explicit Turn_Tracker(WebChatSessionHistoryView& view)
    {
        QObject::connect(view.document(), &QTextDocument::contentsChange, &_context,
                         [this](int, int removed, int added) {
                             // Clearing the view changes its one paragraph end.
                             if (added - removed > 1)
                                 _added.push_back(added - removed);
                         });
    }

    // Characters each turn added, the first turn's included.
    const std::vector<int>& charactersAdded() const { return _added; }

private:
    QObject _context;
    std::vector<int> _added;
};

// A paragraph per message; how many each turn of the event loop added.
std::vector<int> messagesPerTurn(WebChatSessionHistoryView& view, WebChatSessionHistory* history)
{
    std::vector<int> counts;
    int before = 0;
    QObject context;
    const auto count = [&] {
        const int now = view.document()->isEmpty() ? 0 : view.document()->blockCount();
        if (now != before)
            counts.push_back(now - before);
        before = now;
    };
    QObject::connect(view.document(), &QTextDocument::contentsChange, &context, count);
    view.setHistory(history);
    EXPECT_TRUE(waitUntilShown(view));
    return counts;
}

// Each turn adds messages until its time is spent, and at least one: with a
// clock that moves on by the step each time it is read, the number of
// messages per turn is known.
TEST(WebChatSessionHistoryView, EachTurnAddsMessagesUntilItsTimeIsSpent)
{
    const qint64 budget = WebChatSessionHistoryView::kMillisecondsPerTurn;
    struct Time_Case
    {
        const char* name;
        qint64 step;
        std::vector<int> perTurn;
    };
    const auto inAFiveMsTurn = static_cast<int>((budget + 4) / 5);
    const std::vector<Time_Case> cases = {
        {"TimeStands", 0, {10}},
        {"FiveMillisecondsAMessage", 5, {inAFiveMsTurn, inAFiveMsTurn, 10 - 2 * inAFiveMsTurn}},
        {"TheWholeBudgetAMessage", budget, std::vector<int>(10, 1)},
        {"ASecondAMessage", 1000, std::vector<int>(10, 1)},
    };
    ASSERT_GT(10, 2 * inAFiveMsTurn);
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << element(i, "tiny");
    for (const Time_Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WebChatSessionHistoryView view(nullptr, "view");
        view.setTurnClock(steppingClock(c.step));
        EXPECT_EQ(messagesPerTurn(view, historyOf(lines)), c.perTurn);
    }
}

// With time standing still, each turn adds messages until it has added its
// characters: never a turn of a whole transcript of long messages.
TEST(WebChatSessionHistoryView, EachTurnAddsMessagesUntilItsCharactersAreSpent)
{
    const QString text(10000, 'x');
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << element(i, text);
    WebChatSessionHistoryView view(nullptr, "view");
    view.setTurnClock(steppingClock(0));
    Turn_Tracker turns(view);

    view.setHistory(historyOf(lines));
    ASSERT_TRUE(waitUntilShown(view));

    const std::vector<int>& added = turns.charactersAdded();
    const qsizetype budget = WebChatSessionHistoryView::kCharactersPerTurn;
    const int lineCharacters = text.size() + 100;
    ASSERT_GE(added.size(), 3u);
    for (size_t turn = 0; turn < added.size(); ++turn)
    {
        SCOPED_TRACE(turn);
        EXPECT_LT(added[turn], budget + lineCharacters);
        if (turn + 1 < added.size())
            EXPECT_GE(added[turn], budget);
    }
    EXPECT_EQ(shownLines(view), QStringList(100, "A: " + text));
}

struct Paragraph_Case
{
    const char* name;
    QString text;
    // True for a character that may start a continued paragraph; none: any.
    std::function<bool(QChar)> mayStart;
};

// A long line goes on in further paragraphs, none longer than the bound, so
// that laying out what shows never takes a whole long line; a copy gives the
// line whole. The line goes on after a blank where one is near, and never
// between the halves of a surrogate pair or before a combining mark.
TEST(WebChatSessionHistoryView, ALongLineGoesOnInBoundedParagraphsAndCopiesWhole)
{
    const std::vector<Paragraph_Case> cases = {
        {"NoBreakPoint", QString(65000, '<'), nullptr},
        {"Words", QStringLiteral("lorem ipsum ").repeated(5000), [](QChar c) { return c == 'l' || c == 'i'; }},
        {"SurrogatePairs", QStringLiteral("\U0001F44B").repeated(16000), [](QChar c) { return !c.isLowSurrogate(); }},
        {"CombiningMarks", QStringLiteral("e\u0301").repeated(20000), [](QChar c) { return !c.isMark(); }},
    };
    for (const Paragraph_Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WebChatSessionHistoryView view(nullptr, "view");
        view.resize(600, 300);
        view.show();
        view.setHistory(historyOf({element(1, c.text), element(2, "after")}));
        ASSERT_TRUE(waitUntilShown(view));

        EXPECT_LE(longestParagraph(view), WebChatSessionHistoryView::kMaxParagraphCharacters);
        int continued = 0;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        {
            if (block.userState() != WebChatSessionHistoryView::kContinuedLine)
                continue;
            ++continued;
            ASSERT_FALSE(block.text().isEmpty());
            if (c.mayStart)
                EXPECT_TRUE(c.mayStart(block.text().front())) << block.blockNumber();
        }
        EXPECT_GT(continued, c.text.size() / WebChatSessionHistoryView::kMaxParagraphCharacters - 1);
        EXPECT_EQ(shownLines(view), QStringList({"A: " + c.text, "A: after"}));
        EXPECT_FALSE(view.viewport()->grab().isNull());
    }
}

// Each line of the view as a copy gives it, with where each of its continued
// paragraphs starts in it.
struct Joined_Line
{
    QString text;
    std::vector<qsizetype> continuedAt;
};

std::vector<Joined_Line> joinedLines(const WebChatSessionHistoryView& view)
{
    std::vector<Joined_Line> lines;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
    {
        if (block.userState() != WebChatSessionHistoryView::kContinuedLine || lines.empty())
            lines.emplace_back();
        else
            lines.back().continuedAt.push_back(lines.back().text.size());
        lines.back().text += block.text();
    }
    return lines;
}

// A line goes on in a new paragraph only between what a reader sees as one
// character each: never inside a flag, an emoji sequence or a letter with
// its marks. Four messages, each one character further on, put the bound at
// every place within such a character.
TEST(WebChatSessionHistoryView, ALongLineGoesOnOnlyBetweenWholeCharacters)
{
    const struct
    {
        const char* name;
        QString unit;
    } cases[] = {
        {"Flags", QStringLiteral("\U0001F1E9\U0001F1EA")},
        {"ZeroWidthJoinerSequence", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")},
        {"EmojiAndSkinTone", QStringLiteral("\U0001F44B\U0001F3FD")},
        {"HangulJamo", QStringLiteral("\u1100\u1161\u11A8")},
        {"LetterAndTwoMarks", QStringLiteral("e\u0301\u0323")},
        {"SurrogatePair", QStringLiteral("\U0001F44B")},
        {"MarkAfterABlank", QStringLiteral("ab \u0301")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        QStringList lines, shown;
        for (int lead = 0; lead < 4; ++lead)
        {
            const QString text = QString(lead, 'x') + c.unit.repeated(6000 / c.unit.size());
            lines << element(lead, text);
            shown << "A: " + text;
        }
        WebChatSessionHistoryView view(nullptr, "view");
        view.resize(600, 300);
        view.show();
        view.setHistory(historyOf(lines));
        ASSERT_TRUE(waitUntilShown(view));

        int continued = 0;
        for (const Joined_Line& line : joinedLines(view))
        {
            QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line.text);
            for (const qsizetype at : line.continuedAt)
            {
                ++continued;
                characters.setPosition(at);
                EXPECT_TRUE(characters.isAtBoundary()) << at << " in " << line.text.size();
            }
        }
        EXPECT_GE(continued, 8);
        EXPECT_LE(longestParagraph(view), WebChatSessionHistoryView::kMaxParagraphCharacters);
        EXPECT_EQ(shownLines(view), shown);
    }
}

// A copy of part of the view joins what a line's paragraphs hold and ends
// each line with one line end.
TEST(WebChatSessionHistoryView, ACopyOfPartOfTheViewJoinsEachLine)
{
    const QString text = QString(3000, 'a') + QString(3000, 'b');
    WebChatSessionHistoryView view(nullptr, "view");
    view.setHistory(historyOf({element(1, text), element(2, "after")}));
    ASSERT_TRUE(waitUntilShown(view));
    ASSERT_GT(view.document()->blockCount(), 3);

    QTextCursor selection(view.document());
    selection.setPosition(view.document()->toPlainText().indexOf('b') - 10);
    selection.setPosition(view.document()->characterCount() - 3, QTextCursor::KeepAnchor);
    view.setTextCursor(selection);
    view.copy();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QString(10, 'a') + QString(3000, 'b') + "\n[")) << copied.left(40).toStdString();
    EXPECT_TRUE(copied.endsWith("] A: aft")) << copied.right(40).toStdString();
    EXPECT_EQ(copied.count('\n'), 1);
}

// The many small messages of a transcript at the limit (the count seen
// freezing the window) fill the view turn by turn of the event loop, and the
// last one shows in the end. Time stands still, so the characters alone end
// each turn and the turns are as many on any machine: by the real clock a
// starved turn takes a few messages, and the layout and painting of a
// thousand turns more made the test's work grow with the machine's load (the
// time's part in a turn is EachTurnAddsMessagesUntilItsTimeIsSpent's).
TEST(WebChatSessionHistoryView, ManyTinyMessagesShowTurnByTurnAndEndInView)
{
    const int count = 258048;
    QByteArray file;
    for (int i = 0; i < count; ++i)
        file += textElement("A", QByteArray::number(i).rightJustified(8, '0')) + "\n";
    ASSERT_LE(file.size(), Pemtor::kDefaultMaxTranscriptBytes);
    Temp_Folder folder("pemtor-wcs-");
    const QString path = QString::fromStdString(folder.path()) + "/tiny.chat";
    ASSERT_TRUE(writeFile(path, file));
    auto* history = new WebChatSessionHistory(path);
    ASSERT_TRUE(history->load());
    ASSERT_EQ(history->messages().size(), count);
    WebChatSessionHistoryView view(nullptr, "view");
    view.setTurnClock(steppingClock(0));
    view.resize(600, 300);
    view.show();

    view.setHistory(history);
    EXPECT_TRUE(view.showingHistory());
    ASSERT_TRUE(waitUntilShown(view));

    ASSERT_EQ(view.document()->blockCount(), count);
    EXPECT_EQ(view.document()->firstBlock().text().section("] ", 1), "A: 00000000");
    EXPECT_EQ(view.document()->lastBlock().text().section("] ", 1), "A: 00258047");
    EXPECT_TRUE(endInView(view));
}

// As a chat window does: a view at its end follows it while the transcript
// fills and while its lines wrap anew; one the user scrolled back stays put,
// until the user scrolls to the end again.
TEST(WebChatSessionHistoryView, AViewAtItsEndFollowsItAndOneScrolledBackStaysPut)
{
    QStringList lines;
    for (int i = 0; i < 600; ++i)
        lines << element(i, QStringLiteral("a few words to wrap ").repeated(i % 7 + 1));
    WebChatSessionHistoryView view(nullptr, "view");
    view.setTurnClock(steppingClock(5));
    view.resize(600, 300);
    view.show();
    QScrollBar* bar = view.verticalScrollBar();

    view.setHistory(historyOf(lines));
    ASSERT_TRUE(view.showingHistory());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 600000));
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    ASSERT_TRUE(waitUntilShown(view));
    view.resize(300, 300);
    EXPECT_FALSE(view.viewport()->grab().isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(view.cursorForPosition(QPoint(0, 0)).blockNumber(), 0);

    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    view.resize(500, 300);
    EXPECT_FALSE(view.viewport()->grab().isNull());
    EXPECT_TRUE(endInView(view));
    EXPECT_TRUE(
        view.document()->lastBlock().text().endsWith("] A: " + QStringLiteral("a few words to wrap ").repeated(5)));
}

// True once the last line of the text shows whole in the view, which
// settles in the turns after a change.
bool lastLineShows(WebChatSessionHistoryView& view)
{
    return QTest::qWaitFor(
        [&view] {
            QTextCursor end(view.document());
            end.movePosition(QTextCursor::End);
            const QRect line = view.cursorRect(end);
            return view.verticalScrollBar()->maximum() > 0 && line.top() >= 0 &&
                   line.bottom() < view.viewport()->height();
        },
        30000);
}

// Whichever move of the user's brings the end of the text into view, the view
// follows the end from there on: as the transcript fills in and as its lines
// wrap anew. Such moves may leave the scroll bar short of its maximum, the
// last line whole in view.
TEST(WebChatSessionHistoryView, AMoveThatBringsTheEndIntoViewFollowsIt)
{
    const struct
    {
        const char* name;
        bool whileFilling;
        std::function<void(WebChatSessionHistoryView&)> move;
    } cases[] = {
        {"Ctrl+End while filling", true,
         [](WebChatSessionHistoryView& view) { QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier); }},
        {"Ctrl+End once filled", false,
         [](WebChatSessionHistoryView& view) { QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier); }},
        {"selection dragged below the view", false,
         [](WebChatSessionHistoryView& view) {
             QWidget* area = view.viewport();
             QTest::mousePress(area, Qt::LeftButton, {}, QPoint(5, 5));
             QTest::mouseMove(area, QPoint(5, area->height() + 100000));
             QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(5, area->height() + 100000));
         }},
        {"scroll bar dragged to its maximum", false,
         [](WebChatSessionHistoryView& view) {
             QScrollBar* bar = view.verticalScrollBar();
             QStyleOptionSlider option;
             option.initFrom(bar);
             option.orientation = bar->orientation();
             option.minimum = bar->minimum();
             option.maximum = bar->maximum();
             option.sliderPosition = bar->sliderPosition();
             option.sliderValue = bar->value();
             option.pageStep = bar->pageStep();
             option.singleStep = bar->singleStep();
             const QPoint handle =
                 bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar).center();
             QTest::mousePress(bar, Qt::LeftButton, {}, handle);
             QTest::mouseMove(bar, handle + QPoint(0, 100000));
             QTest::mouseRelease(bar, Qt::LeftButton, {}, handle + QPoint(0, 100000));
         }},
    };
    QStringList lines;
    for (int i = 0; i < 600; ++i)
        lines << element(i, QStringLiteral("a few words to wrap ").repeated(i % 7 + 1));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WebChatSessionHistoryView view(nullptr, "view");
        view.setTurnClock(steppingClock(5));
        view.resize(600, 300);
        view.show();
        QScrollBar* bar = view.verticalScrollBar();

        view.setHistory(historyOf(lines));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 600000));
        QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
        if (!c.whileFilling)
            ASSERT_TRUE(waitUntilShown(view));
        ASSERT_EQ(view.showingHistory(), c.whileFilling);
        ASSERT_EQ(bar->value(), 0);
        c.move(view);
        ASSERT_TRUE(waitUntilShown(view));
        EXPECT_TRUE(lastLineShows(view)) << bar->value() << " of " << bar->maximum();

        // Still following as the lines wrap anew: the scroll bar goes to its
        // new maximum, and the last line shows there, though the paragraphs
        // above it are laid out at the new width only as they show.
        view.resize(300, 300);
        EXPECT_FALSE(view.viewport()->grab().isNull());
        EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->value() == bar->maximum(); }, 30000))
            << bar->value() << " of " << bar->maximum();
        EXPECT_TRUE(lastLineShows(view)) << bar->value() << " of " << bar->maximum();
        EXPECT_TRUE(view.document()->lastBlock().text().endsWith(
            "] A: " + QStringLiteral("a few words to wrap ").repeated(599 % 7 + 1)));
    }
}

// Lines without a break point, each of many paragraphs: they wrap into many
// lines each as they are laid out, turns after they went in, and a move of
// the view lays out the paragraphs it brings into view.
QStringList longUnbrokenLines()
{
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << element(i, QString(20000, QChar('a' + i % 26)));
    return lines;
}

TEST(WebChatSessionHistoryView, AViewAtItsEndFollowsLongUnbrokenLines)
{
    WebChatSessionHistoryView view(nullptr, "view");
    view.setTurnClock(steppingClock(25));
    view.resize(600, 200);
    view.show();

    view.setHistory(historyOf(longUnbrokenLines()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.document()->blockCount() > 100; }, 600000));
    // A key that does not move the view leaves it following.
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitUntilShown(view));
    EXPECT_FALSE(view.viewport()->grab().isNull());
    EXPECT_TRUE(endInView(view));
    EXPECT_EQ(view.cursorForPosition(QPoint(0, view.viewport()->height() - 1)).block(), view.document()->lastBlock());
}

// Moved back while it fills, by the scroll bar or the keyboard, into
// paragraphs not yet laid out: the view stays where the user left it.
TEST(WebChatSessionHistoryView, AViewMovedBackAmongLongUnbrokenLinesStaysPut)
{
    const struct
    {
        const char* name;
        std::function<void(WebChatSessionHistoryView&)> move;
    } cases[] = {
        {"scroll bar to the middle",
         [](WebChatSessionHistoryView& view) {
             view.verticalScrollBar()->setSliderPosition(view.verticalScrollBar()->maximum() / 2);
         }},
        {"Ctrl+Home",
         [](WebChatSessionHistoryView& view) { QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WebChatSessionHistoryView view(nullptr, "view");
        view.setTurnClock(steppingClock(25));
        view.resize(600, 200);
        view.show();
        QScrollBar* bar = view.verticalScrollBar();

        view.setHistory(historyOf(longUnbrokenLines()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.document()->blockCount() > 100 && bar->maximum() > 0; }, 600000));
        ASSERT_TRUE(view.showingHistory());
        c.move(view);
        const int top = view.cursorForPosition(QPoint(0, 0)).blockNumber();
        ASSERT_TRUE(waitUntilShown(view));
        EXPECT_FALSE(view.viewport()->grab().isNull());
        QCoreApplication::processEvents();
        EXPECT_LT(bar->value(), bar->maximum());
        EXPECT_EQ(view.cursorForPosition(QPoint(0, 0)).blockNumber(), top);
    }
}

// A transcript still filling the view gives way to the next one at once.
TEST(WebChatSessionHistoryView, ANewTranscriptReplacesOneStillShowing)
{
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << element(i, "old");
    WebChatSessionHistoryView view(nullptr, "view");
    view.setTurnClock(steppingClock(WebChatSessionHistoryView::kMillisecondsPerTurn));
    view.setHistory(historyOf(lines));
    ASSERT_TRUE(view.showingHistory());

    view.setHistory(historyOf({element(1, "new")}));
    EXPECT_FALSE(view.showingHistory());
    ASSERT_TRUE(waitUntilShown(view));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownLines(view), QStringList({"A: new"}));

    view.setHistory(historyOf(lines));
    view.setHistory(nullptr);
    EXPECT_FALSE(view.showingHistory());
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.toPlainText().isEmpty());
}

} // namespace
