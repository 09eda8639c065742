/*
 * Opens a popup over a widget to edit a string or a choice from a list, and hands the result to a
 * receiver. edit() wraps value and receiver in a builder, the container has it create the editor,
 * and closing the popup destroys the container, whose destructor commits unless Escape was
 * pressed. Closing by any other route therefore delivers a value. Ownership moves with the flow:
 * the receiver goes from builder to editor, the editor belongs to the container, and the finalize
 * command to the editor.
 */
#include "toolkit/editors/popup_editor.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

#include "esl/esl_assert.h"
#include "support/widgets/child_inserted_events.h"
#include "support/exec/executers.h"
#include "support/exec/slot_router.h"
#include "toolkit/compat/child_inserted.h"
#include "toolkit/compat/qt3_compat.h"

namespace popup {

namespace {

// Popups narrower than this would not show a typical value.
constexpr int kMinimumLineBase = 100;
constexpr double kLineWidthFactor = 1.5;

class LineEditor : public Editor
{
public:
    LineEditor(QWidget* container, functor::Command<void>* finalize, const QString& value, Receiver<QString>* rec)
        : Editor(finalize), edit_(container), rec_(rec)
    {
        ESL_ASSERT(!!rec_);
        edit_.setText(value);
        // A container 60 wide counts as 100 and gives 150; one 200 wide gives 300.
        edit_.setMinimumWidth(static_cast<int>(std::max(container->width(), kMinimumLineBase) * kLineWidthFactor));
    }
    ~LineEditor() override { delete rec_; }

    void commit() override { rec_->receive(edit_.text()); }

private:
    QLineEdit edit_;
    Receiver<QString>* rec_;
};

// Opens its list as soon as it is shown, and ends the edit with the current
// entry when the list closes without a choice.
class ComboBox : public QComboBox
{
public:
    explicit ComboBox(QWidget* parent) : QComboBox(parent) {}

    bool event(QEvent* event) override
    {
        const bool result = QComboBox::event(event);
        // Posted rather than called, so that the list opens after the show event has been dealt
        // with.
        if (event->type() == QEvent::Show)
            QCoreApplication::postEvent(this, commandEvent(functor::makeMethodCommand(this, &ComboBox::showPopup)));
        return result;
    }

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && object->isWidgetType())
        {
            watched_ = static_cast<QWidget*>(object);
            shown_ = true;
        }
        // The pointer clears itself if the list is destroyed; shown_ then tells that case from a
        // list not opened yet. Whether hidden or destroyed, the current index is reported as
        // chosen, which ends the edit.
        if ((watched_ && !watched_->isVisible()) || (!watched_ && shown_))
            emit activated(currentIndex());
        return QObject::eventFilter(object, event);
    }

private:
    QPointer<QWidget> watched_;
    bool shown_ = false;
};

// A choice travels from activated through router_ and command_ to Editor::finalize(), then to the
// container's finish(). Members are destroyed in reverse order, so combo_ goes before the router
// and command its signal leads to.
class ComboBoxEditor : public Editor
{
public:
    ComboBoxEditor(QWidget* container, functor::Command<void>* finalize, const BoxData& value, Receiver<BoxData>* rec)
        : Editor(finalize), command_(this, &Editor::finalize), router_(&command_), combo_(container), data_(value),
          rec_(rec)
    {
        ESL_ASSERT(!!rec_);
        DelayedExecuter::installExecuterFilter(&combo_);
        combo_.addItems(data_.list());
        combo_.setCurrentIndex(data_.index());
        // The list is the popup that the filter watches for closing.
        combo_.view()->installEventFilter(&combo_);
        const bool connected =
            QObject::connect(&combo_, qOverload<int>(&QComboBox::activated), &router_, &SlotRouter::slot);
        ESL_ASSERT(connected);
    }
    ~ComboBoxEditor() override { delete rec_; }

    void commit() override
    {
        data_.setIndex(combo_.currentIndex());
        rec_->receive(data_);
    }

private:
    functor::VoidMethodCommand<Editor> command_;
    SlotRouter router_;
    ComboBox combo_;
    BoxData data_;
    Receiver<BoxData>* rec_;
};

// Makes the editor for one kind of value; owns the receiver until an editor
// takes it.
template <class Value, class EditorType>
class SimpleBuilder : public EditorBuilder
{
public:
    SimpleBuilder(const Value& value, Receiver<Value>* rec) : value_(&value), rec_(rec) {}
    ~SimpleBuilder() override { delete rec_; }
    SimpleBuilder(const SimpleBuilder&) = delete;
    SimpleBuilder& operator=(const SimpleBuilder&) = delete;

    Editor* create(QWidget* container, functor::Command<void>* finalize) override
    {
        Receiver<Value>* rec = rec_;
        // Cleared so that the builder's destructor does not delete what the editor now owns; a
        // second create() would pass null and fail the editor's assertion.
        rec_ = nullptr;
        return new EditorType(container, finalize, *value_, rec);
    }

private:
    // Points at the caller's value, so create() must run before that goes; openPopup() does so
    // inside the container's constructor.
    const Value* value_;
    Receiver<Value>* rec_;
};

template <class Value, class EditorType>
void openPopup(QWidget* anchor, const Value& value, Receiver<Value>* rec)
{
    ESL_ASSERT(anchor);
    ESL_ASSERT(rec);
    SimpleBuilder<Value, EditorType> builder(value, rec);
    auto* container = new PopupContainer(anchor, builder);
    container->adjustSize();
    // Lines up the left edges and centres vertically: an anchor 20 high and a popup 30 high give
    // an offset of -5. The size must be settled first.
    container->move(anchor->mapToGlobal(QPoint(0, (anchor->height() - container->height()) / 2)));
    container->show();
}

} // namespace

// --- BoxData

BoxData::BoxData(const QStringList& list, int index) : list_(list)
{
    setIndex(index);
}

void BoxData::setIndex(int index)
{
    // An index of -1, no selection, passes.
    ESL_ASSERT(index < list_.size());
    index_ = index;
}

// --- Editor

Editor::Editor(functor::Command<void>* finalize) : finalize_(finalize)
{
    ESL_ASSERT(!!finalize_);
}

Editor::~Editor()
{
    delete finalize_;
}

void Editor::finalize()
{
    ESL_ASSERT(finalize_);
    finalize_->execute();
}

// --- PopupContainer

PopupContainer::PopupContainer(QWidget* parent, EditorBuilder& builder)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setEditor(builder.create(this, functor::makeMethodCommand(this, &PopupContainer::finish)));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    compat::setDestructiveClose(this);
    setAttribute(Qt::WA_TranslucentBackground);
    // The editor's widget joins the layout now, before anyone sizes the popup.
    flushChildInsertedEvents(this);
}

PopupContainer::~PopupContainer()
{
    if (!cancelled_)
    {
        ESL_ASSERT(editor_);
        editor_->commit();
    }
    // Must happen before QWidget's destructor, which deletes child widgets: the editor's widget is
    // a member of the editor, not a separate heap object.
    delete editor_;
}

void PopupContainer::setEditor(Editor* editor)
{
    if (editor != editor_)
        delete editor_;
    editor_ = editor;
}

void PopupContainer::finish()
{
    close();
}

bool PopupContainer::event(QEvent* event)
{
    if (event->type() == QEvent::ChildAdded)
    {
        // A child is still being constructed when ChildAdded arrives, so it is handled later
        // through the posted event.
        compat::postChildInserted(this, event);
    }
    else if (event->type() == childInsertedEventType())
    {
        // The layout adds its widgets as they come, as Qt 3's auto-add did.
        auto* widget = qobject_cast<QWidget*>(compat::insertedChild(this, event));
        if (widget && !widget->isWindow())
        {
            setFocusProxy(widget);
            if (layout() && layout()->indexOf(widget) < 0)
                layout()->addWidget(widget);
        }
    }
    return QWidget::event(event);
}

void PopupContainer::keyPressEvent(QKeyEvent* event)
{
    switch (event->key())
    {
    // Only marks the edit as cancelled; the base class call below closes a popup on Escape.
    case Qt::Key_Escape: cancelled_ = true; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: close(); break;
    default: break;
    }
    QWidget::keyPressEvent(event);
}

// --- Opening

void edit(QWidget* anchor, const QString& value, Receiver<QString>* rec)
{
    openPopup<QString, LineEditor>(anchor, value, rec);
}

// The editor works on its own copy of value; rec gets that list with the new index.
void edit(QWidget* anchor, const BoxData& value, Receiver<BoxData>* rec)
{
    openPopup<BoxData, ComboBoxEditor>(anchor, value, rec);
}

} // namespace popup
