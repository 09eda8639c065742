/*
 * Checks how a drop is offered to a list of handlers and who owns the objects behind a drag. A
 * drop passes over handlers whose format its data lacks and asks the others in order of
 * registration until one takes it. Scripted handlers write each question and each handling into
 * one shared string, so a single comparison covers both the order and the number of calls. The
 * remaining tests destroy handlers and lists in either order and follow the deletion from QDrag
 * through SafeDragObject to the inner QMimeData.
 */
#include "toolkit/lists/dnd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QDrag>
#include <QDropEvent>
#include <QPointer>
#include <QWidget>

namespace {

constexpr const char* TEXT = "text/plain";
constexpr const char* URIS = "text/uri-list";

// A handler that answers canHandle as told and notes in a shared trace
// when it is asked and when it handles.
class ScriptedHandler : public dnd::Handler
{
public:
    // Constructing the base with the list registers the handler, so the order of construction is
    // the order of asking. The trace is only pointed to and has to outlive the last call.
    ScriptedHandler(dnd::HandlerList& list, const char* format, bool takes, std::string* trace, char tag)
        : dnd::Handler(list, format), takes_(takes), trace_(trace), tag_(tag)
    {}

    bool canHandle(QDropEvent*) override
    {
        *trace_ += '?';
        *trace_ += tag_;
        return takes_;
    }
    void handle(QDropEvent* event) override
    {
        // The event is already accepted by the time a handler is told to handle it.
        EXPECT_TRUE(event->isAccepted());
        *trace_ += '!';
        *trace_ += tag_;
    }

private:
    bool takes_;
    std::string* trace_;
    char tag_;
};

// A drop as a widget would receive it, carrying data of the given formats.
struct SynthesizedDrop
{
    explicit SynthesizedDrop(std::initializer_list<const char*> formats)
    {
        for (const char* format : formats)
            data.setData(QString::fromLatin1(format), QByteArrayLiteral("payload"));
    }

    // The event keeps a pointer to this object, so formats may still be added after construction,
    // as the parameterised test does.
    QMimeData data;
    QDropEvent event{QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier};
};

struct HandlerScript
{
    const char* format;
    bool takes;
};

struct DropCase
{
    const char* name;
    std::vector<HandlerScript> handlers; // tagged a, b, c in order
    std::vector<const char*> formats;
    // Also the accept state expected of the event after handleDrop.
    bool canDrop;
    std::string trace; // of handleDrop
};

class DndDropTest : public ::testing::TestWithParam<DropCase>
{};

TEST_P(DndDropTest, FirstMatchingHandlerTakesTheDrop)
{
    const DropCase& c = GetParam();
    dnd::HandlerList list;
    std::string trace;
    std::vector<std::unique_ptr<ScriptedHandler>> handlers;
    // The tag is worked out before push_back adds the handler: size 0 gives 'a', size 1 gives 'b'.
    for (const HandlerScript& script : c.handlers)
        handlers.push_back(
            std::make_unique<ScriptedHandler>(list, script.format, script.takes, &trace, char('a' + handlers.size())));
    SynthesizedDrop drop({});
    for (const char* format : c.formats)
        drop.data.setData(QString::fromLatin1(format), QByteArrayLiteral("payload"));

    QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, &drop.data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(dnd::canDrop(list, &move), c.canDrop);
    // canDrop puts questions to the handlers too; they must not mix with those of handleDrop.
    trace.clear();
    // Starts out refused, so an accepted event at the end can only be the work of handleDrop.
    drop.event.setAccepted(false);
    dnd::handleDrop(list, &drop.event);

    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(drop.event.isAccepted(), c.canDrop);
}

// In "?a?b!b" handler a is asked and refuses, then b is asked and handles. A handler whose format
// is absent leaves no '?' at all, because the format is compared before canHandle is called.
INSTANTIATE_TEST_SUITE_P(
    Handlers, DndDropTest,
    ::testing::Values(DropCase{"FirstRefusesSecondTakes", {{TEXT, false}, {TEXT, true}}, {TEXT}, true, "?a?b!b"},
                      DropCase{"LaterHandlersAreNotAsked", {{TEXT, true}, {TEXT, true}}, {TEXT}, true, "?a!a"},
                      DropCase{"FormatChoosesTheHandler", {{URIS, true}, {TEXT, true}}, {TEXT}, true, "?b!b"},
                      DropCase{"NoFormatMatches", {{URIS, true}}, {TEXT}, false, ""},
                      DropCase{"AllRefuse", {{TEXT, false}}, {TEXT, URIS}, false, "?a"},
                      DropCase{"EmptyList", {}, {TEXT}, false, ""}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return info.param.name; });

TEST(DndTest, UntouchedDropKeepsItsAcceptState)
{
    dnd::HandlerList list;
    std::string trace;
    ScriptedHandler uris(list, URIS, true, &trace, 'a');
    // Both start values are needed: code that reset the flag to false would pass with false alone.
    for (const bool accepted : {false, true})
    {
        SynthesizedDrop drop({TEXT});
        drop.event.setAccepted(accepted);
        dnd::handleDrop(list, &drop.event);
        EXPECT_EQ(drop.event.isAccepted(), accepted);
    }
    EXPECT_EQ(trace, "");
}

TEST(DndTest, HandlersAndListsLetEachOtherGo)
{
    std::string trace;
    auto list = std::make_unique<dnd::HandlerList>();
    auto first = std::make_unique<ScriptedHandler>(*list, TEXT, true, &trace, 'a');
    // Declared after the list, so it would normally be destroyed first; the explicit list.reset()
    // at the end turns that order round.
    ScriptedHandler second(*list, TEXT, true, &trace, 'b');
    EXPECT_EQ(first->format(), QString::fromLatin1(TEXT));

    // A destroyed handler leaves the list, so the drop below reaches b alone and no dangling entry
    // is asked.
    first.reset();
    ASSERT_EQ(list->handlers().size(), 1);
    SynthesizedDrop drop({TEXT});
    dnd::handleDrop(*list, &drop.event);
    EXPECT_EQ(trace, "?b!b");

    // The handler outlives its list and is destroyed safely afterwards.
    list.reset();
}

TEST(DndTest, SafeDragObjectServesAndOwnsItsSource)
{
    // A QPointer becomes null when its object is deleted, which lets the test observe ownership
    // without touching freed memory.
    QPointer<QMimeData> inner = new QMimeData;
    inner->setText(QStringLiteral("hello"));
    inner->setData(QString::fromLatin1(URIS), QByteArrayLiteral("file:///a\r\n"));
    QWidget source;
    auto* drag = new dnd::SafeDragObject(inner.data(), &source, "drag");

    EXPECT_EQ(drag->objectName(), QStringLiteral("drag"));
    EXPECT_EQ(drag->dragSource(), &source);
    EXPECT_EQ(drag->formats(), inner->formats());
    EXPECT_EQ(drag->format(1), inner->formats().at(1));
    // Two formats are set, so the valid indexes are 0 and 1; the neighbours on both sides give an
    // empty string instead of failing.
    EXPECT_EQ(drag->format(2), QString());
    EXPECT_EQ(drag->format(-1), QString());
    EXPECT_TRUE(drag->provides(TEXT));
    EXPECT_FALSE(drag->provides("image/png"));
    EXPECT_EQ(drag->encodedData(URIS), QByteArrayLiteral("file:///a\r\n"));
    EXPECT_EQ(drag->text(), QStringLiteral("hello"));
    EXPECT_EQ(drag->urls(), QList<QUrl>{QUrl(QStringLiteral("file:///a"))});

    delete drag;
    EXPECT_TRUE(inner.isNull());
}

TEST(DndTest, TheDragOwnsTheChain)
{
    QPointer<QMimeData> inner = new QMimeData;
    QWidget source;
    QPointer<dnd::SafeDragObject> outer = new dnd::SafeDragObject(inner.data(), &source, nullptr);

    QPointer<QDrag> drag = outer->makeDrag();
    EXPECT_EQ(drag->source(), &source);
    EXPECT_EQ(drag->mimeData(), outer.data());
    // QDrag owns its mime data, so this deletes the outer object, whose destructor deletes the
    // inner one in turn. The source widget stands on the stack and is no part of the chain.
    delete drag.data();

    EXPECT_TRUE(outer.isNull());
    EXPECT_TRUE(inner.isNull());
}

TEST(DndDeathTest, NullObjectsAreFatal)
{
    // This style runs the test program afresh for each death statement instead of continuing in a
    // forked copy, which matters once Qt may have started threads. Googletest restores the flag
    // after the test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The last argument is a pattern looked for in what the dying process writes to its error
    // output.
    EXPECT_DEATH(dnd::SafeDragObject(nullptr, nullptr, "none"), "!!mime_");
    dnd::HandlerList list;
    EXPECT_DEATH(dnd::canDrop(list, nullptr), "event");
    EXPECT_DEATH(list.add(nullptr), "handler");
}

} // namespace
