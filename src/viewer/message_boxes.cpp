/*
 * Shows the viewer's critical, information and question boxes. The public calls pack their
 * arguments into one request with the translated caption, and present() hands it to the installed
 * presenter or, when that is empty, to Qt's modal boxes. Both routes answer with an int, which
 * only questionMessage() passes on.
 */
#include "viewer/message_boxes.h"

#include <QMessageBox>
#include <QPushButton>
#include <utility>

#include "viewer/translatable_string.h"

namespace Pemtor {

namespace {

// Built on first use, so a presenter can be installed whatever the order of static initialization.
MessageBoxPresenter& currentPresenter() {
  static MessageBoxPresenter presenter;
  return presenter;
}

int present(MessageBoxKind kind, const QString& text, bool defaultIsNo, QWidget* parent) {
  const MessageBoxRequest request{kind, translate(tsProductCaption), text, defaultIsNo, parent};
  const MessageBoxPresenter& presenter = currentPresenter();
  return presenter ? presenter(request) : showModalMessageBox(request);
}

// Returns 0 for Yes and 1 otherwise: Escape and closing the window count as No, even when Yes is
// the default.
int askQuestion(const MessageBoxRequest& request) {
  QMessageBox box(QMessageBox::Question, request.title, request.text, QMessageBox::NoButton, request.parent);
  QPushButton* yes = box.addButton(translate(tsYes), QMessageBox::YesRole);
  QPushButton* no = box.addButton(translate(tsNo), QMessageBox::NoRole);
  box.setDefaultButton(request.defaultIsNo ? no : yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes ? 0 : 1;
}

}  // namespace

// Returns the presenter it replaces, so a caller can put it back later; an empty one brings Qt's
// boxes back.
MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter) {
  return std::exchange(currentPresenter(), std::move(presenter));
}

int showModalMessageBox(const MessageBoxRequest& request) {
  switch (request.kind) {
    case MessageBoxKind::Critical:
      QMessageBox::critical(request.parent, request.title, request.text, QMessageBox::Ok, QMessageBox::NoButton);
      return 1;
    case MessageBoxKind::Information:
      QMessageBox::information(request.parent, request.title, request.text, QMessageBox::Ok, QMessageBox::NoButton);
      return 1;
    case MessageBoxKind::Question:
      return askQuestion(request);
  }
  return 1;
}

void criticalMessage(const QString& text, QWidget* parent) {
  present(MessageBoxKind::Critical, text, false, parent);
}

void informationMessage(const QString& text, QWidget* parent) {
  present(MessageBoxKind::Information, text, false, parent);
}

int questionMessage(const QString& text, bool defaultIsNo, QWidget* parent) {
  return present(MessageBoxKind::Question, text, defaultIsNo, parent);
}

}  // namespace Pemtor
