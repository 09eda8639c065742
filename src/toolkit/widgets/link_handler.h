// Links whose targets are decimal numbers, in a text browser, call the
// handler registered under that number with the place of the click, e.g. to
// pop up a menu right there.
#pragma once

#include <QMap>
#include <QObject>
#include <QPoint>
#include <memory>

#include "support/exec/functor.h"
#include "support/app/own_exception.h"
#include "support/app/y_exception.h"

class QTextBrowser;
class QUrl;

namespace functor {
class FunctorMenu;
}

// Remembers where the mouse was released in a browser's viewport, so that a
// clicked link can be reported with its place.
class ClickWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ClickWatcher(QTextBrowser* view);

signals:
    void linkClicked(const QString& name, const QPoint& pnt);

public slots:
    void onLinkClicked(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onAnchorClicked(const QUrl& link);

    QTextBrowser* view_;
    QPoint released_;
};

class LinkHandler : public QObject
{
    Q_OBJECT

public:
    class Handler
    {
    public:
        virtual ~Handler() = default;
        // position lies in window, or is global when window is null.
        virtual void handle(QWidget* window, const QPoint& position) = 0;
    };

    class Provider
    {
    public:
        virtual ~Provider() = default;
        virtual Handler* handlerFor(const QString& link) = 0;
    };

    // Takes the after-click command (may be null); the supplier stays the
    // caller's.
    LinkHandler(QTextBrowser* view, Provider* supplier, functor::Command<void>* afterClick);
    ~LinkHandler() override;

public slots:
    void linkClicked(const QString& link, const QPoint& pos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Provider* supplier_;
    std::unique_ptr<functor::Command<void>> afterClick_;
};

class SimpleGenerator
{
public:
    size_t next() { return counter_++; }

private:
    size_t counter_ = 0;
};

// Handlers by id; it owns none of them.
template <class Generator, class Object>
class ObjectRegistrator
{
public:
    using Exception = OwnException<ObjectRegistrator, YException>;

    // Null for a text that is no decimal number or has no handler.
    Object* find(const QString& link) const
    {
        bool ok = false;
        const size_t id = link.toUInt(&ok, 10);
        return ok ? objects.value(id, nullptr) : nullptr;
    }

    Generator generator;
    QMap<size_t, Object*> objects;
};

using LinkRegistrator = ObjectRegistrator<SimpleGenerator, LinkHandler::Handler>;

namespace Quib {

// A handler that numbers itself in a registrator for as long as it lives.
class RegisteredHandler : public LinkHandler::Handler
{
public:
    explicit RegisteredHandler(LinkRegistrator& registrator);
    ~RegisteredHandler() override;

    size_t id() const { return id_; }

private:
    LinkRegistrator& registrator_;
    size_t id_ = 0;
};

class PopupMenuHandler : public RegisteredHandler
{
public:
    class Builder
    {
    public:
        virtual ~Builder() = default;
        virtual void build(functor::FunctorMenu& menu, QWidget* window) = 0;
    };

    // Takes the builder.
    PopupMenuHandler(LinkRegistrator& registrator, Builder* builder);
    ~PopupMenuHandler() override;

    void handle(QWidget* window, const QPoint& position) override;

private:
    std::unique_ptr<Builder> builder_;
};

} // namespace Quib
