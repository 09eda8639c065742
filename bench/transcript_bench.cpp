// Times the web chat view on the transcripts at the size limit that froze
// the window or burnt a minute: one message of '<' characters, 255 messages
// of 64 KiB + 1 bytes without a break point, and 258,111 tiny messages. For
// each: reading the file, then showing it turn by turn of the event loop
// until it is painted, with the whole time, the longest turn and the growth
// of the resident size as a multiple of the file's size, each against its
// bound; and a plain text view given the same shown text at once
// (QPlainTextEdit::setPlainText) for comparison. Each run is a process of its
// own, so that one's memory does not count in another's.
//   transcript_bench                run every case
//   transcript_bench FILE view|bare run one on a transcript file
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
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

// Reading and showing a transcript at the limit takes a few seconds at most,
// no turn of the event loop holds the window longer than this, and a shown
// transcript takes at most this many times its file's size.
constexpr double kWholeTargetMs = 3000;
constexpr double kLongestTurnTargetMs = 50;
constexpr double kMemoryTarget = 8;

const char* const kCases[] = {"one-message", "long-messages", "tiny-messages"};

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The resident size, or its peak, from /proc/self/status.
long statusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
    {
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(strlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

long residentKb()
{
    return statusKb("VmRSS:");
}

long peakKb()
{
    return statusKb("VmHWM:");
}

// A text message of sender A; with the time's eight digits a one-byte text
// makes 65 bytes with its line end, so 258,111 fill the limit.
QByteArray element(const QByteArray& text)
{
    return R"(<m v="1"><s t="0" s="3" n="A" l="1.2"/><b t="17115408">)" + text + "</b></m>\n";
}

QByteArray transcript(const QString& name)
{
    const qsizetype limit = Pemtor::kDefaultMaxTranscriptBytes;
    if (name == QLatin1String("one-message"))
        return element(QByteArray(limit - element("").size(), '<'));
    QByteArray all;
    if (name == QLatin1String("long-messages"))
    {
        const QByteArray one = element(QByteArray((qsizetype{64} << 10) + 1, '<'));
        while (all.size() + one.size() <= limit)
            all += one;
        return all;
    }
    for (int i = 0; all.size() + element("x").size() <= limit; ++i)
        all += element(QByteArray(1, static_cast<char>('a' + i % 26)));
    return all;
}

struct Turns
{
    int count = 0;
    double longestCpuMs = 0;
    double longestWallMs = 0;
    double totalCpuMs = 0;
    double totalWallMs = 0;

    void run(const std::function<void()>& work)
    {
        QElapsedTimer wall;
        wall.start();
        const double start = cpuMs();
        work();
        const double spent = cpuMs() - start;
        const double wallSpent = static_cast<double>(wall.nsecsElapsed()) / 1e6;
        ++count;
        longestCpuMs = std::max(longestCpuMs, spent);
        longestWallMs = std::max(longestWallMs, wallSpent);
        totalCpuMs += spent;
        totalWallMs += wallSpent;
    }
};

const char* verdict(bool within)
{
    return within ? "within" : "OVER";
}

// The turns' time and the longest turn against their bounds, with what came
// before them (the file's reading) counted in the whole time; then the
// growth of the resident size, at the end and at its peak.
void report(const char* what, const Turns& turns, double beforeCpuMs, double fileBytes, long startKb, long startPeakKb)
{
    const double wholeCpuMs = beforeCpuMs + turns.totalCpuMs;
    const double times = static_cast<double>(residentKb() - startKb) * 1024 / fileBytes;
    const double peakTimes = static_cast<double>(peakKb() - startPeakKb) * 1024 / fileBytes;
    std::printf("%s: %.0f ms cpu (%.0f ms wall) in %d turns, longest %.1f ms cpu (%.1f ms wall) [%s]; with the "
                "reading %.0f ms cpu [%s]; resident +%.1f x the file [%s] (peak +%.1f x)\n",
                what, turns.totalCpuMs, turns.totalWallMs, turns.count, turns.longestCpuMs, turns.longestWallMs,
                verdict(turns.longestCpuMs <= kLongestTurnTargetMs), wholeCpuMs, verdict(wholeCpuMs <= kWholeTargetMs),
                times, verdict(times <= kMemoryTarget), peakTimes);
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
    const long startPeakKb = std::max(peakKb(), startKb);
    QPlainTextEdit edit;
    edit.resize(800, 300);
    edit.show();
    Turns turns;
    turns.run([&] { edit.setPlainText(text); });
    turns.run([&] { edit.viewport()->grab(); });
    report("bare", turns, 0, fileBytes, startKb, startPeakKb);
}

// The file's reading is one step, as in the main window after the
// download; each turn after it is what one turn of the window's event loop
// does while the view fills.
void runView(const QString& path, double fileBytes)
{
    const long startKb = residentKb();
    const long startPeakKb = peakKb();
    WebChatSessionHistoryView view;
    view.resize(800, 300);
    view.show();
    QCoreApplication::processEvents();
    auto* history = new WebChatSessionHistory(path);
    Turns read;
    read.run([&] { history->load(); });
    std::printf("view: the file read in %.0f ms cpu (%.0f ms wall), %lld messages, resident +%.1f x the file\n",
                read.totalCpuMs, read.totalWallMs, static_cast<long long>(history->messages().size()),
                static_cast<double>(residentKb() - startKb) * 1024 / fileBytes);
    Turns turns;
    turns.run([&] { view.setHistory(history); });
    while (view.showingHistory())
        turns.run([] { QCoreApplication::processEvents(); });
    turns.run([&] { view.viewport()->grab(); });
    turns.run([] { QCoreApplication::processEvents(); });
    report("view", turns, read.totalCpuMs, fileBytes, startKb, startPeakKb);
}

int runOne(const QString& path, bool bare)
{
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
    QTemporaryDir folder;
    for (const char* name : kCases)
    {
        const QString path = folder.path() + "/" + name + ".chat";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(transcript(name)) < 0)
            return 1;
        file.close();
        std::printf("== %s (bounds: no turn over %.0f ms cpu, reading and showing within %.0f ms cpu, resident "
                    "within %.0f x the file)\n",
                    name, kLongestTurnTargetMs, kWholeTargetMs, kMemoryTarget);
        std::fflush(stdout);
        for (const char* mode : {"view", "bare"})
        {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(program, {path, mode});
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
