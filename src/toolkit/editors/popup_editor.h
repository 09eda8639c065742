// Popup editors: a frameless popup beside a widget edits one value with a
// line edit or a combo box and hands the result to a receiver when it
// closes, unless the user cancelled with Escape.
#pragma once

#include <QStringList>
#include <QWidget>

#include "support/exec/functor.h"

namespace popup {

// Takes the edited value when a popup closes without Escape.
template <class Value>
class Receiver
{
public:
    virtual ~Receiver() = default;
    virtual void receive(const Value& value) = 0;
};

// The choices of a combo box and the selected one (-1: none).
class BoxData
{
public:
    BoxData(const QStringList& list, int index);

    void setIndex(int index);
    const QStringList& list() const { return list_; }
    int index() const { return index_; }

private:
    QStringList list_;
    int index_ = -1;
};

// The edit inside a popup; it owns the command that closes the popup.
class Editor
{
public:
    explicit Editor(functor::Command<void>* finalize);
    virtual ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Hands the edited value to the receiver.
    virtual void commit() = 0;
    // Closes the popup, which commits.
    void finalize();

private:
    functor::Command<void>* finalize_;
};

class EditorBuilder
{
public:
    virtual ~EditorBuilder() = default;
    // A new editor whose widgets are children of the container; it takes
    // the finalize command.
    virtual Editor* create(QWidget* container, functor::Command<void>* finalize) = 0;
};

// The popup window; it deletes itself when closed and commits then unless
// Escape cancelled it.
class PopupContainer : public QWidget
{
    Q_OBJECT

public:
    PopupContainer(QWidget* parent, EditorBuilder& builder);
    ~PopupContainer() override;

    Editor* editor() const { return editor_; }
    bool cancelled() const { return cancelled_; }
    // Closes the container; the editor's finalize command runs it.
    void finish();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setEditor(Editor* editor);

    Editor* editor_ = nullptr;
    bool cancelled_ = false;
};

// Open a popup beside the anchor; both take ownership of the receiver.
void edit(QWidget* anchor, const QString& value, Receiver<QString>* rec);
void edit(QWidget* anchor, const BoxData& value, Receiver<BoxData>* rec);

} // namespace popup
