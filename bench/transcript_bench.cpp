// Times the web chat view on the two transcripts at the size limit that froze
// the window: one message of '<' characters, and 258,048 tiny messages. For
// each: reading the file, then showing it turn by turn of the event loop
// until it is painted, with the longest turn and the memory taken as a
// multiple of the file's size; against a plain text view given the same
// shown text at once (QPlainTextEdit::setPlainText), each in a process of its
// own.
//   transcript_bench                run every case
//   transcript_bench CASE view|bare run one
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "esl/esl_object_manager.h"
#include "viewer/windows/transcript_limit.h"
#include "viewer/windows/web_chat_session_history.h"
#include "viewer/windows/web_chat_session_history_view.h"

namespace {

constexpr double kLongestTurnTargetMs = 1000;
constexpr double kMemoryTarget = 16;

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> pages = statm.readAll().split(' ');
    return pages.value(1).toLong() * 4;
}

QByteArray element(const QByteArray& text)
{
    return R"(<m v="1"><s t="0" s="3" n="A" l="1.2"/><b t="1711540800">)" + text + "</b></m>\n";
}

QByteArray transcript(const QString& name)
{
    const qsizetype limit = Pemtor::kDefaultMaxTranscriptBytes;
    if (name == QLatin1String("one-message"))
        return element(QByteArray(limit - element("").size(), '<'));
    QByteArray all;
    for (int i = 0; i < 258048; ++i)
        all += element(QByteArray::number(i));
    return all.left(limit);
}

struct Turns
{
    int count = 0;
    double longestMs = 0;
    double totalMs = 0;

    void run(const std::function<void()>& work)
    {
        const double start = cpuMs();
        work();
        const double spent = cpuMs() - start;
        ++count;
        longestMs = std::max(longestMs, spent);
        totalMs += spent;
    }
};

void report(const char* what, const Turns& turns, double fileBytes, long startKb)
{
    std::printf("%s: %.0f ms cpu in %d turns, longest %.0f ms, memory %.1f x the file\n", what, turns.totalMs,
                turns.count, turns.longestMs, static_cast<double>(residentKb() - startKb) * 1024 / fileBytes);
    std::fflush(stdout);
}

// The transcript's text as the view shows it, every message shown.
QString shownText(const QString& path)
{
    WebChatSessionHistoryView view;
    auto* history = new WebChatSessionHistory(path);
    history->load();
    view.setHistory(history);
    while (view.showingHistory())
        QCoreApplication::processEvents();
    return view.toPlainText();
}

void runBare(const QString& path, double fileBytes)
{
    const QString text = shownText(path);
    const long startKb = residentKb();
    QPlainTextEdit edit;
    edit.resize(800, 300);
    edit.show();
    Turns turns;
    turns.run([&] { edit.setPlainText(text); });
    turns.run([&] { edit.viewport()->grab(); });
    report("bare", turns, fileBytes, startKb);
}

void runView(const QString& path, double fileBytes)
{
    const long startKb = residentKb();
    WebChatSessionHistoryView view;
    view.resize(800, 300);
    view.show();
    auto* history = new WebChatSessionHistory(path);
    Turns turns;
    turns.run([&] { history->load(); });
    std::printf("view: the file read in %.0f ms cpu\n", turns.totalMs);
    turns.run([&] { view.setHistory(history); });
    while (view.showingHistory())
        turns.run([] { QCoreApplication::processEvents(); });
    turns.run([&] { view.viewport()->grab(); });
    report("view", turns, fileBytes, startKb);
}

int runOne(const QString& name, bool bare)
{
    QTemporaryDir folder;
    const QString path = folder.path() + "/chat";
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(transcript(name)) < 0)
            return 1;
    }
    const auto fileBytes = static_cast<double>(QFileInfo(path).size());
    ESL_Object_Manager::init();
    if (bare)
        runBare(path, fileBytes);
    else
        runView(path, fileBytes);
    ESL_Object_Manager::term();
    return 0;
}

int runAll(const QString& program)
{
    for (const char* name : {"one-message", "tiny-messages"})
    {
        std::printf("== %s (targets: longest turn <= %.0f ms, memory <= %.0f x the file)\n", name, kLongestTurnTargetMs,
                    kMemoryTarget);
        std::fflush(stdout);
        for (const char* mode : {"view", "bare"})
        {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(program, {name, mode});
            child.waitForFinished(-1);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3)
        return runOne(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]) == "bare");
    return runAll(QCoreApplication::applicationFilePath());
}
