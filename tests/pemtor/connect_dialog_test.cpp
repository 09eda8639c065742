// The log-in dialog on the offscreen platform: its form, when OK may be
// pressed, the texts it hands on, and that nothing can be pressed while the
// address resolves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/temp_folder.h"
#include "esl/esl_ini_file.h"
#include "esl/esl_object_manager.h"
#include "peer_process.h"
#include "qjnet/tls/ossl_params_provider.h"
#include "qjnet/server/qjn_net_settings.h"
#include "viewer/session/address_resolver.h"
#include "viewer/windows/connect_dialog.h"
#include "viewer/windows/message_boxes.h"
#include "viewer/session/qj_connection.h"

namespace {

// A name server that answers "no such name" after a few polls, running a
// check while it is still working.
class Slow_Failing_Lookup : public Pemtor::HostLookup
{
public:
    explicit Slow_Failing_Lookup(std::function<void()> whileWorking) : _whileWorking(std::move(whileWorking)) {}
    void start(const QString&) override { _polls = 0; }
    bool isWorking() const override
    {
        // The equality makes the check run once per lookup, even though polling goes on after it.
        if (++_polls == pollOfCheck)
            _whileWorking();
        return _polls < pollsToAnswer;
    }
    // A null address is how this lookup says that the name was not found.
    QHostAddress firstIpv4Address() const override { return QHostAddress(); }
    void abort() override {}

private:
    // With 2 and 4, polls one to three report work in progress, the second of them runs the check,
    // and the fourth reports the end. The check therefore always falls inside the lookup.
    static constexpr int pollOfCheck = 2;
    static constexpr int pollsToAnswer = 4;
    std::function<void()> _whileWorking;
    // Mutable because isWorking() is const in the interface but has to count its calls.
    mutable int _polls = 0;
};

// A clock that moves only when someone sleeps on it: sleepMs(50) adds 50 to the time and returns
// at once. Code that polls and sleeps sees time pass as usual, while the test does not wait.
class Instant_Clock : public Pemtor::ResolutionClock
{
public:
    qint64 nowMs() const override { return _nowMs; }
    void sleepMs(int ms) override { _nowMs += ms; }

private:
    qint64 _nowMs = 0;
};

// Holds one QApplication for the whole suite, since Qt allows only one at a time and widgets need
// it to exist before they are created.
class ConnectDialogTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Qt picks its platform plugin while QApplication is constructed, so the variable must be
        // set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        ESL_Object_Manager::init();
        application_ = new QApplication(argc_, argv_);
    }
    static void TearDownTestSuite()
    {
        ESL_Object_Manager::term();
        delete application_;
        application_ = nullptr;
    }

    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static members and not locals of SetUpTestSuite.
    static int argc_;
    static char name_[];
    static char* argv_[];
    static QApplication* application_;
};

int ConnectDialogTest::argc_ = 1;
char ConnectDialogTest::name_[] = "pemtor_tests";
char* ConnectDialogTest::argv_[] = {name_, nullptr};
QApplication* ConnectDialogTest::application_ = nullptr;

// Searches by object name through all levels below the parent. The result is null when the name or
// the widget type does not match, so callers check it before use.
template <typename Widget>
Widget* child(QWidget& parent, const char* name)
{
    return parent.findChild<Widget*>(QString::fromLatin1(name));
}

TEST_F(ConnectDialogTest, TheFormHasItsWidgetsTextsAndOrder)
{
    Pemtor::ConnectDialog dialog;
    EXPECT_EQ(dialog.objectName(), "ConnectForm");
    EXPECT_EQ(dialog.windowTitle(), "Pemtor Login");
    EXPECT_EQ(dialog.size(), QSize(303, 149));
    EXPECT_FALSE(dialog.windowIcon().isNull()) << "the program's icon is a resource";

    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->objectName(), "gridLayout");
    EXPECT_EQ(grid->spacing(), 6);
    EXPECT_EQ(grid->contentsMargins(), QMargins(11, 11, 11, 11));

    struct Label
    {
        const char* name;
        const char* text;
        QWidget* buddy;
        int row;
    };
    // Each label sits in column 0 and its field in column 1 of the same row. The buddy is the
    // field that gets the focus when the label's underlined letter is pressed with Alt.
    for (const Label& label : {Label{"TextLabel1", "&Login:", dialog._loginNameEdit, 0},
                               Label{"TextLabel2", "&Password:", dialog._passwordEdit, 1},
                               Label{"TextLabel3", "&URL:", dialog._addressEdit, 2}})
    {
        SCOPED_TRACE(label.name);
        QLabel* widget = child<QLabel>(dialog, label.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->text(), label.text);
        EXPECT_FALSE(widget->wordWrap());
        EXPECT_EQ(widget->buddy(), label.buddy);
        EXPECT_EQ(grid->itemAtPosition(label.row, 0)->widget(), widget);
        EXPECT_EQ(grid->itemAtPosition(label.row, 1)->widget(), label.buddy);
    }
    EXPECT_EQ(dialog._loginNameEdit->objectName(), "_loginNameEdit");
    EXPECT_EQ(dialog._passwordEdit->objectName(), "_passwordEdit");
    EXPECT_EQ(dialog._addressEdit->objectName(), "_addressEdit");
    EXPECT_EQ(dialog._passwordEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog._addressEdit->echoMode(), QLineEdit::Normal);

    QFrame* line = child<QFrame>(dialog, "line1");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->frameShape(), QFrame::HLine);
    EXPECT_EQ(line->frameShadow(), QFrame::Sunken);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(line), &row, &column, &rowSpan, &columnSpan);
    // The four numbers are row, column, row span and column span: the line is in the fourth row
    // and crosses both columns.
    EXPECT_EQ(std::vector<int>({row, column, rowSpan, columnSpan}), std::vector<int>({3, 0, 1, 2}));

    auto* buttons = dialog.findChild<QHBoxLayout*>("hboxLayout");
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->spacing(), 6);
    EXPECT_EQ(buttons->contentsMargins(), QMargins(0, 0, 0, 0));
    ASSERT_EQ(buttons->count(), 3);
    // The spacer comes first in the row, ahead of OK and Cancel.
    EXPECT_NE(buttons->itemAt(0)->spacerItem(), nullptr);
    EXPECT_EQ(buttons->itemAt(1)->widget(), dialog._okButton);
    EXPECT_EQ(buttons->itemAt(2)->widget(), dialog._cancelButton);
    grid->getItemPosition(grid->indexOf(buttons), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(std::vector<int>({row, column, rowSpan, columnSpan}), std::vector<int>({4, 0, 1, 2}));

    EXPECT_EQ(dialog._okButton->objectName(), "_okButton");
    EXPECT_EQ(dialog._okButton->text(), "&OK");
    // Qt derives this shortcut from the '&' in the button's text, so changing the text can change
    // the shortcut too.
    EXPECT_EQ(dialog._okButton->shortcut(), QKeySequence("Alt+O"));
    EXPECT_TRUE(dialog._okButton->isDefault());
    EXPECT_EQ(dialog._cancelButton->objectName(), "_cancelButton");
    EXPECT_EQ(dialog._cancelButton->text(), "&Cancel");
    EXPECT_EQ(dialog._cancelButton->shortcut(), QKeySequence("Alt+C"));
    EXPECT_FALSE(dialog._cancelButton->isDefault());

    const std::vector<QWidget*> tabOrder{dialog._loginNameEdit, dialog._passwordEdit, dialog._addressEdit,
                                         dialog._okButton, dialog._cancelButton};
    // The focus chain also holds the labels, which Tab passes over.
    const auto nextByTab = [](QWidget* widget) {
        // The step comes before the test, so the starting widget is not returned as its own
        // successor. The focus chain is a ring, which ends the loop as long as one widget in it
        // accepts Tab.
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus));
        return widget;
    };
    // Compares neighbours, four pairs for five widgets; what follows Cancel is left open.
    for (size_t i = 0; i + 1 < tabOrder.size(); ++i)
    {
        EXPECT_EQ(nextByTab(tabOrder[i]), tabOrder[i + 1]) << "after " << tabOrder[i]->objectName().toStdString();
    }
}

struct Fields
{
    const char* address;
    const char* login;
    bool okEnabled;
};

TEST_F(ConnectDialogTest, OkIsEnabledExactlyWithAnAddressAndALoginBeyondBlanks)
{
    Pemtor::ConnectDialog dialog;
    EXPECT_FALSE(dialog._okButton->isEnabled()) << "empty at the start";
    const Fields table[] = {
        {"qj1", "alice", true}, {"", "alice", false},        {"qj1", "", false}, {"   ", "alice", false},
        {"qj1", " \t ", false}, {"  qj1 ", " alice ", true}, {"", "", false},
    };
    // The rows share one dialog, so each starts from the state the row before left. The first row
    // enables the button and the second has to disable it again, which tests both directions of
    // the change.
    for (const Fields& fields : table)
    {
        SCOPED_TRACE(std::string("[") + fields.address + "] [" + fields.login + "]");
        dialog._addressEdit->setText(fields.address);
        dialog._loginNameEdit->setText(fields.login);
        EXPECT_EQ(dialog._okButton->isEnabled(), fields.okEnabled);
    }
    // Address and login come back without the blanks around them. In a password, blanks may be
    // meant, so it must come back unchanged.
    dialog.setAddress("  qj1 ");
    dialog.setLoginName(" alice ");
    dialog.setPassword(" secret ");
    EXPECT_EQ(dialog.address(), "qj1");
    EXPECT_EQ(dialog.loginName(), "alice");
    EXPECT_EQ(dialog.password(), " secret ") << "the password is used as typed";
}

// The network layer and a QJ connection whose name server is slow and then
// fails, so the sign-in ends at the address without any traffic.
class ConnectDialogSignInTest : public ConnectDialogTest
{
protected:
    void SetUp() override
    {
        OsslParamsProvider::instance()->init(1);
        qjnet_init(false, ESL_INI_File());
        // Stands in for the real message boxes, which would wait for a user. It records the text
        // and answers 1 at once, so boxes_ lists in order what the user would have seen.
        previousPresenter_ = Pemtor::setMessageBoxPresenter([this](const Pemtor::MessageBoxRequest& request) {
            boxes_.push_back(request.text);
            return 1;
        });
    }
    void TearDown() override
    {
        // The presenter captures this fixture, so it must be replaced before the fixture is
        // destroyed.
        Pemtor::setMessageBoxPresenter(previousPresenter_);
        qjnet_shutdown();
    }

    std::vector<QString> boxes_;
    Pemtor::MessageBoxPresenter previousPresenter_;
};

TEST_F(ConnectDialogSignInTest, NothingCanBePressedWhileTheAddressResolves)
{
    Pemtor::ConnectDialog dialog;
    // Starts as true so that the test fails if the check during the lookup does not run at all.
    bool enabledWhileResolving = true;
    // Runs inside the click on OK further down, while that sign-in is still waiting for the
    // address. It tries both ways to start another one, the mouse and the Return key; if either
    // got through, a second box would be recorded.
    auto lookup = std::make_unique<Slow_Failing_Lookup>([&] {
        enabledWhileResolving = dialog.isEnabled() || dialog._okButton->isEnabled();
        QTest::mouseClick(dialog._okButton, Qt::LeftButton);
        QTest::keyClick(&dialog, Qt::Key_Return);
    });
    Pemtor::QJConnection connection(std::move(lookup), std::make_unique<Instant_Clock>());
    dialog.setAddress("qj1");
    dialog.setLoginName("alice");
    dialog.setPassword("secret");
    dialog.show();
    // Returns only after the whole attempt has ended, so the expectations below see the final
    // state.
    QTest::mouseClick(dialog._okButton, Qt::LeftButton);

    EXPECT_FALSE(enabledWhileResolving);
    EXPECT_EQ(boxes_, std::vector<QString>{"DNS failed to resolve address qj1"}) << "one sign-in, one box";
    // After the failure the dialog is still open and usable, with the password kept for another
    // try.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_EQ(dialog.password(), "secret");
}

// Tells whether a text consists of nothing but zero characters. An empty text gives false, so a
// password that was not captured cannot pass as overwritten. The data is read through constData(),
// which does not make the string detach from the buffer it shares.
bool overwrittenWithZeros(const QString& sharingTheBuffer)
{
    const std::u16string_view characters(reinterpret_cast<const char16_t*>(sharingTheBuffer.constData()),
                                         static_cast<size_t>(sharingTheBuffer.size()));
    return !characters.empty() && characters.find_first_not_of(u'\0') == std::u16string_view::npos;
}

// Each holder of the password has a buffer of its own and overwrites it when
// done: a copy that shares a holder's buffer shows what became of it. The
// dialog keeps its text after a failed attempt, for the retry.
TEST_F(ConnectDialogSignInTest, EachHolderOfThePasswordOverwritesItsOwnBuffer)
{
    // Filled during the lookup, while the connection still holds the password. Copying a QString
    // shares its buffer, and an ordinary change by the holder would detach and leave this copy
    // intact. Only overwriting in place shows up here, which is what the test looks for.
    QString connectionsPassword;
    auto lookup = std::make_unique<Slow_Failing_Lookup>(
        [&] { connectionsPassword = Pemtor::QJConnection::instance()->password(); });
    Pemtor::QJConnection connection(std::move(lookup), std::make_unique<Instant_Clock>());
    // Held by pointer so that the dialog can be destroyed in the middle of the test.
    auto dialog = std::make_unique<Pemtor::ConnectDialog>();
    dialog->setAddress("qj1");
    dialog->setLoginName("alice");
    // fromLatin1 gives the text a buffer of its own at run time, so the pointer comparison below
    // is between real, separate buffers.
    const QString given = QString::fromLatin1("secret-given");
    dialog->setPassword(given);
    EXPECT_NE(dialog->password().constData(), given.constData()) << "the caller can wipe its own";

    EXPECT_FALSE(dialog->tryConnect());
    // Equal lengths, 12 characters each, prove that the check ran and caught the password before
    // it was overwritten.
    EXPECT_EQ(connectionsPassword.size(), given.size());
    EXPECT_TRUE(overwrittenWithZeros(connectionsPassword)) << "the connection's copy, after the attempt";
    EXPECT_EQ(dialog->password(), given);

    // Taken before the dialog goes. This copy keeps the shared buffer alive, so it can still be
    // read after the field that wrote it is gone.
    const QString fieldsPassword = dialog->password();
    dialog.reset();
    EXPECT_TRUE(overwrittenWithZeros(fieldsPassword)) << "the field's text, once the dialog is gone";
}

// A password the QJ system refused is the one to correct: the retry starts
// in it, its text selected for typing over.
TEST_F(ConnectDialogSignInTest, AWrongPasswordGetsTheFocusWithItsTextSelected)
{
    // Here the sign-in runs against a peer process, because the refusal has to come from the other
    // side. The connection is therefore made without the slow lookup and the instant clock.
    Peer_Process peer;
    ASSERT_TRUE(peer.ready());
    Temp_Folder pins("pemtor-pins-");
    // The pin folder is set before the connection is created, so that this test works with a
    // folder of its own.
    Pemtor::QJConnection::setTlsPinFolder(QString::fromStdString(pins.path()));
    Pemtor::QJConnection connection;
    Pemtor::ConnectDialog dialog;
    dialog.setAddress(QString::fromStdString(peer.address()));
    dialog.setLoginName("demo");
    dialog.setPassword("wrong");
    dialog.show();
    // The focus is first put elsewhere, so finding it in the password field afterwards can only be
    // the result of the refusal.
    dialog._loginNameEdit->setFocus();
    QTest::mouseClick(dialog._okButton, Qt::LeftButton);

    EXPECT_EQ(boxes_, std::vector<QString>{"Invalid password. Please correct it and try again."});
    EXPECT_TRUE(dialog.isVisible());
    // focusWidget() names the child that would have the focus within the dialog, so the check does
    // not depend on the window being active.
    EXPECT_EQ(dialog.focusWidget(), dialog._passwordEdit);
    EXPECT_EQ(dialog._passwordEdit->selectedText(), "wrong");
    // A selection that starts at 0 and reads "wrong" covers the whole text, so the next key typed
    // replaces it.
    EXPECT_EQ(dialog._passwordEdit->selectionStart(), 0);
}

} // namespace
