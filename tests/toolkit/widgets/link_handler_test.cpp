/*
 * A click on a link in a text view is turned into a call of the handler registered under the
 * link's number. The mouse release supplies the position, the view's anchorClicked signal supplies
 * the link, and the provider looks the handler up in the registry. Recording handlers store what
 * they receive, and further tests cover the ids in the registry and the handler that shows a popup
 * menu.
 */
#include "toolkit/widgets/link_handler.h"

#include "toolkit/widgets/functor_menu.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Call
{
    size_t id;
    QWidget* window;
    QPoint position;
};

// The base class registers the object on construction and supplies its id, so making one is enough
// for find() to return it.
class RecordingHandler : public Quib::RegisteredHandler
{
public:
    RecordingHandler(LinkRegistrator& registrator, std::vector<Call>& calls)
        : RegisteredHandler(registrator), calls_(calls)
    {}
    void handle(QWidget* window, const QPoint& position) override { calls_.push_back({id(), window, position}); }

private:
    std::vector<Call>& calls_;
};

class RegistryProvider : public LinkHandler::Provider
{
public:
    explicit RegistryProvider(const LinkRegistrator& registrator) : registrator_(registrator) {}
    LinkHandler::Handler* handlerFor(const QString& link) override { return registrator_.find(link); }

private:
    const LinkRegistrator& registrator_;
};

class CountingBrowser : public QTextBrowser
{
public:
    int doubleClicks = 0;

protected:
    // Counts the double clicks that get through to the view, then lets the browser handle them as
    // usual.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        ++doubleClicks;
        QTextBrowser::mouseDoubleClickEvent(event);
    }
};

struct Fixture
{
    Fixture()
    {
        // Thirteen handlers take the ids 0 to 12, so "12" is the last valid link and "13" the
        // first that has none.
        for (int i = 0; i < 13; ++i)
            handlers.push_back(std::make_unique<RecordingHandler>(registrator, calls));
        view.resize(300, 200);
        view.move(40, 30);
        view.show();
        handler = new LinkHandler(&view, &provider, functor::makeMethodCommand(this, &Fixture::afterClick));
    }
    void afterClick() { ++afterClicks; }
    void releaseAt(QPoint point)
    {
        // The event goes to the viewport, since that is where a scrolling view receives its mouse
        // input.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(point), QPointF(view.viewport()->mapToGlobal(point)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &release);
    }

    // The order of these members matters. They are destroyed from the bottom up, so the handlers
    // can still unregister and the view is gone before the provider it was set up with.
    LinkRegistrator registrator;
    std::vector<Call> calls;
    std::vector<std::unique_ptr<RecordingHandler>> handlers;
    RegistryProvider provider{registrator};
    CountingBrowser view;
    LinkHandler* handler = nullptr;
    int afterClicks = 0;
};

} // namespace

TEST(LinkHandler, NumberedLinksReachTheirHandlerWhereClicked)
{
    Fixture f;
    // The release has to come before the signal, because anchorClicked carries only the link and
    // no position.
    f.releaseAt(QPoint(7, 9));
    emit f.view.anchorClicked(QUrl("12"));
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.calls[0].id, 12u);
    EXPECT_EQ(f.calls[0].window, f.view.window());
    EXPECT_EQ(f.calls[0].position, f.view.viewport()->mapTo(&f.view, QPoint(7, 9)))
        << "the release point in the viewport, not off by the frame";
    EXPECT_EQ(f.afterClicks, 1);

    // None of these finds a handler: trailing letters, a negative number, an id past the last one
    // and an empty link.
    for (const char* text : {"12a", "-1", "13", ""})
        emit f.view.anchorClicked(QUrl(text));
    EXPECT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.afterClicks, 1) << "only after a handler was found";
}

TEST(LinkHandler, NoWindowUnderThePointGivesTheGlobalPoint)
{
    Fixture f;
    // A point far off the screen has no window beneath it, so there is nothing to convert the
    // position to.
    const QPoint nowhere(-5000, -5000);
    f.handler->linkClicked("3", nowhere);
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_EQ(f.calls[0].window, nullptr);
    EXPECT_EQ(f.calls[0].position, nowhere);
}

TEST(LinkHandler, DoubleClicksAreSwallowed)
{
    Fixture f;
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(f.view.viewport()->mapToGlobal(QPoint(5, 5))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.view.viewport(), &dbl);
    EXPECT_EQ(f.view.doubleClicks, 0);
    EXPECT_TRUE(f.calls.empty());
}

TEST(LinkHandler, RegistryIdsAndErrors)
{
    LinkRegistrator registrator;
    std::vector<Call> calls;
    {
        RecordingHandler first(registrator, calls);
        EXPECT_EQ(first.id(), 0u);
        EXPECT_EQ(registrator.find("0"), &first);
    }
    EXPECT_EQ(registrator.find("0"), nullptr);
    RecordingHandler second(registrator, calls);
    EXPECT_EQ(second.id(), 1u) << "ids are never reused";

    // The next id to be given out is 2. Occupying it by hand makes the registration collide and
    // throw; the entry is removed again so that later handlers are not affected.
    registrator.objects.insert(2, nullptr);
    EXPECT_THROW(RecordingHandler(registrator, calls), LinkRegistrator::Exception);
    registrator.objects.remove(2);

    auto gone = std::make_unique<RecordingHandler>(registrator, calls);
    // Takes the entry away behind the handler's back, so its destructor tries to unregister an id
    // that is no longer there.
    registrator.objects.remove(gone->id());
    EXPECT_NO_THROW(gone.reset()) << "an unknown id is logged, never thrown from a destructor";
}

namespace {

class OneItemBuilder : public Quib::PopupMenuHandler::Builder
{
public:
    explicit OneItemBuilder(std::vector<QWidget*>& windows, bool withItem) : windows_(windows), withItem_(withItem) {}
    void build(functor::FunctorMenu& menu, QWidget* window) override
    {
        // Recorded even when no item is added, so the test can tell that the menu was built
        // although nothing was shown.
        windows_.push_back(window);
        if (withItem_)
            menu.insertItem("Open", nullptr,
                            functor::Functor<void>(functor::makeMethodCommand(this, &OneItemBuilder::open)));
    }
    void open() {}

private:
    std::vector<QWidget*>& windows_;
    bool withItem_;
};

} // namespace

TEST(LinkHandler, PopupMenuHandlerBuildsAndShowsItsMenu)
{
    LinkRegistrator registrator;
    std::vector<QWidget*> windows;
    QWidget window;
    window.show();
    for (const bool withItem : {false, true})
    {
        Quib::PopupMenuHandler handler(registrator, new OneItemBuilder(windows, withItem));
        // Showing a menu with an item blocks in handle(), so the closing call is queued first.
        // Without an item handle() returns at once, and both rounds must still have called the
        // builder with the window.
        QTimer::singleShot(0, [] { functor::FunctorMenu::closeAll(); });
        handler.handle(&window, QPoint(10, 10));
    }
    EXPECT_EQ(windows, (std::vector<QWidget*>{&window, &window}));
}
