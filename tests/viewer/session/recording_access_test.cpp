// The recording access rights: how sequences of notifications become the
// group levels, the profile, the two flags, the signals and the profile
// subscriptions; and a rights change sent by the test peer to a signed-in
// connection.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QSignalSpy>

#include "common/captured_log.h"
#include "fakes/fake_recording_access_session.h"
#include "ipc/db_id_order.h"
#include "qj_connection_peer.h"
#include "viewer_home.h"
#include "viewer/session/message_receiver.h"
#include "viewer/session/qj_connection.h"
#include "viewer/session/recording_access.h"
#include "viewer/windows/message_boxes.h"

namespace {

using Pemtor::GroupAccess;
using Pemtor::MessageReceiver;
using Pemtor::RecordingAccess;

// Users are numbered from 101, groups from 201 and profiles from 301, so an id that ends up in the
// wrong place matches nothing. The order matters too: kSales (201) sorts before kSupport (202) and
// kBilling (203), and the expected levels below are listed in that order.
constexpr ESL_UINT32 kBox = 1;
constexpr ESL_INT32 kUser = 101;
constexpr ESL_INT32 kOtherUser = 102;
constexpr ESL_INT32 kSales = 201;
constexpr ESL_INT32 kSupport = 202;
constexpr ESL_INT32 kBilling = 203;
constexpr ESL_INT32 kSupervisors = 301;
constexpr ESL_INT32 kAgents = 302;
constexpr ESL_INT32 kNone = -1;
constexpr bool kSupervisor = true;

// kNone becomes {0, -1} and not {1, -1}: the id that stands for "no profile" has box 0. A real id
// keeps the box, so 201 becomes {1, 201}.
DB_ID boxId(ESL_INT32 dbId)
{
    return dbId == kNone ? DB_ID{0, -1} : DB_ID{kBox, dbId};
}

// The access level is a plain number and is cast unchecked, so that a test can also send values
// the rights do not know, such as 7 or -1.
AgentAssignment assignment(ESL_INT32 group, ESL_INT32 access, bool supervisor = false, ESL_INT32 user = kUser)
{
    AgentAssignment a{};
    a.UserID = boxId(user);
    a.SystemServiceID = boxId(group);
    a.Enabled = true;
    a.IsSupervisor = supervisor;
    a.CallRecordAccess = static_cast<TCallRecordingAccess>(access);
    return a;
}

// Hands the notifications to the rights as the receiver does: the records
// live only during the emit.
class Notifier
{
public:
    // Taken by value because the body needs a pointer to writable elements. The copy dies on
    // return, so a receiver that kept the pointer would be left with freed memory. An empty list
    // is sent with count 0 and still counts as a list that arrived.
    void initial(std::vector<AgentAssignment> list)
    {
        TChangeOpAssignBody body{};
        body.Type = TCOAT_Initial;
        body.Initial.List.count = static_cast<ESL_UINT32>(list.size());
        body.Initial.List.elements = list.data();
        emit MessageReceiver::instance()->opAssignment(body);
    }
    // A deletion carries the two ids alone. The other types, including numbers outside the
    // enumeration such as 99, carry the full assignment in Update.
    void single(TChangeOpAssignType type, const AgentAssignment& a)
    {
        TChangeOpAssignBody body{};
        body.Type = type;
        if (type == TCOAT_Delete)
            body.Delete = UserSystemServiceAssignment{a.UserID, a.SystemServiceID};
        else
            body.Update = a;
        emit MessageReceiver::instance()->opAssignment(body);
    }
    void add(const AgentAssignment& a) { single(TCOAT_AddNew, a); }
    void update(const AgentAssignment& a) { single(TCOAT_Update, a); }
    // The access level 0 is a filler: single() copies just the user and the group of a deletion.
    void remove(ESL_INT32 group, ESL_INT32 user = kUser) { single(TCOAT_Delete, assignment(group, 0, false, user)); }
    void userInfo(ESL_INT32 profile, TChangeUserInfoType type = NT_CUI_UserInfoUpdate)
    {
        TChangeUserInfo info{};
        info.Type = type;
        info.UpdateInfo.CallRecProfileID = boxId(profile);
        emit MessageReceiver::instance()->userInfo(info);
    }
    // The profile with every right set, or none.
    void profile(ESL_INT32 id, bool rights = true)
    {
        // A local array, since the record points to writable text. It is gone after the return, so
        // the rights must have copied the name by then.
        char name[] = "Profile";
        CallRecProfile p{};
        p.Profile_Name = name;
        // The six rights are set together because holdsProfileRights() accepts them either all set
        // or all cleared. The name and the HomeSystem of 1 let it notice a profile that was
        // cleared in part.
        p.Manage_Personal = p.Manage_Group = p.Manage_Emergency = rights;
        p.Play_Personal = p.Play_Group = p.Play_Emergency = rights;
        p.HomeSystem = 1;
        p.Profile_ID = boxId(id);
        emit MessageReceiver::instance()->callRecProfileChanged(p);
    }
    void profileDeleted(ESL_INT32 id) { emit MessageReceiver::instance()->callRecProfileDeleted(boxId(id)); }
};

// One request as the rights should have sent it: subscribe is false for an unsubscription. The
// defaulted comparison is what lets whole vectors be compared in one expectation.
struct Subscription
{
    ESL_INT32 profile;
    bool subscribe;
    bool operator==(const Subscription&) const = default;
};

// One row of the table: the steps to run and the state expected after the last of them. Rows are
// filled by position, so a field added or moved here shifts the meaning of the values in the rows.
struct Derivation
{
    const char* name;
    // The steps also get the fake session, so a row can change the sign-in state or the result of
    // a subscription between two notifications.
    std::function<void(Notifier&, Fake_Recording_Access_Session&)> steps;
    // Has to be listed in ascending group id, because levels() reads a sorted map and the vectors
    // are compared element by element. A group without access is left out, not listed with an
    // empty level.
    std::vector<std::pair<ESL_INT32, GroupAccess>> levels;
    bool initialized;
    // Both numbers are exact totals over all the steps, so a signal too many fails the row just as
    // a missing one does.
    int initiated;
    int changed;
    std::vector<Subscription> subscriptions;
    // Whether the rights of a profile (every one set) are held at the end.
    bool profileRights;
};

std::vector<Derivation> derivations()
{
    return {
        {"the second assignment of one group wins",
         [](Notifier& n, auto&) {
             // The second entry overwrites the first while the profile is still unknown. That
             // belongs to the initial state, so it is covered by the one initiated signal and
             // gives no changed signal.
             n.initial({assignment(kSales, craViewAll), assignment(kSales, craViewOwn)});
             n.userInfo(kNone);
         },
         {{kSales, Pemtor::gaViewOwn}},
         true,
         1,
         0,
         {},
         false},
        {"a supervisor without record access gets level 3",
         [](Notifier& n, auto&) { n.initial({assignment(kSales, craNoAccess, kSupervisor)}); },
         {{kSales, Pemtor::gaSupervisor}},
         false,
         0,
         0,
         {},
         false},
        {"unknown access levels grant nothing",
         [](Notifier& n, auto&) {
             n.initial({assignment(kSales, 7), assignment(kSupport, -1), assignment(kBilling, craViewAll)});
             n.userInfo(kNone);
             // An unknown level is not merely skipped: it takes away the level already held.
             // Billing had craViewAll from the list, so this update removes it and accounts for
             // the one changed signal.
             n.update(assignment(kBilling, 7));
         },
         {},
         true,
         1,
         1,
         {},
         false},
        {"levels are stored by group; an update with the same level says nothing",
         [](Notifier& n, auto&) {
             n.userInfo(kNone);
             n.initial({assignment(kSupport, craViewAll), assignment(kSales, craViewOwn)});
             n.update(assignment(kSupport, craViewAll));
             // Billing is not held at this point, so neither "no access" nor the removal after it
             // alters a level, and the count of changes stays 0. The list above names Support
             // first, yet Sales is expected first, by its id.
             n.update(assignment(kBilling, craNoAccess));
             n.remove(kBilling);
         },
         {{kSales, Pemtor::gaViewOwn}, {kSupport, Pemtor::gaViewAll}},
         true,
         1,
         0,
         {},
         false},
        {"every real change of a level is told",
         [](Notifier& n, auto&) {
             n.userInfo(kNone);
             n.initial({assignment(kSales, craViewAll), assignment(kSupport, craViewAll)});
             // The four steps from here each give one changed signal: Sales goes, Billing comes
             // with gaViewOwn, Billing rises to gaSupervisor, Support goes. The second add finds
             // the group already held and works like an update; the supervisor flag outranks
             // craViewOwn.
             n.update(assignment(kSales, craNoAccess));
             n.add(assignment(kBilling, craViewOwn));
             n.add(assignment(kBilling, craViewOwn, kSupervisor));
             n.remove(kSupport);
         },
         {{kBilling, Pemtor::gaSupervisor}},
         true,
         1,
         4,
         {},
         false},
        {"no profile before the list: initiated only with the list",
         [](Notifier& n, auto&) {
             n.userInfo(kNone);
             n.userInfo(kNone);
             // The rights are complete when both the profile question is settled and a list has
             // arrived. "No profile" settles the first half, however often it is sent, and this
             // empty list supplies the second.
             n.initial({});
         },
         {},
         true,
         1,
         0,
         {},
         false},
        {"the profile's data before the list: initiated only with the list",
         [](Notifier& n, auto&) {
             // The id alone brings the subscription but no rights; those come with the profile's
             // data on the next line. The list then completes the state.
             n.userInfo(kSupervisors);
             n.profile(kSupervisors);
             n.initial({});
         },
         {},
         true,
         1,
         0,
         {{kSupervisors, true}},
         true},
        {"the same profile id again makes no call",
         [](Notifier& n, auto&) {
             n.initial({});
             n.userInfo(kSupervisors);
             n.profile(kSupervisors);
             // The id equals the one already subscribed, so no second request goes out and the
             // rights held from the data stay in place without a changed signal.
             n.userInfo(kSupervisors);
         },
         {},
         true,
         1,
         0,
         {{kSupervisors, true}},
         true},
        {"another profile's data changes nothing",
         [](Notifier& n, auto&) {
             n.initial({});
             n.userInfo(kSupervisors);
             // The rights are waiting for the data of Supervisors. Data under another id does not
             // end that wait, so they stay uninitialized although the list is there.
             n.profile(kAgents);
         },
         {},
         false,
         0,
         0,
         {{kSupervisors, true}},
         false},
        {"a deleted profile leaves the group rights only",
         [](Notifier& n, auto&) {
             n.initial({assignment(kSales, craViewAll)});
             n.userInfo(kSupervisors);
             n.profile(kSupervisors);
             // Agents is not the profile in use, so this deletion does nothing. The next one
             // clears the profile's rights and gives the single changed signal. No unsubscription
             // follows it, and the rights remain initialized.
             n.profileDeleted(kAgents);
             n.profileDeleted(kSupervisors);
         },
         {{kSales, Pemtor::gaViewAll}},
         true,
         1,
         1,
         {{kSupervisors, true}},
         false},
        {"a deletion before the profile's data still completes the rights",
         [](Notifier& n, auto&) {
             n.initial({});
             n.userInfo(kSupervisors);
             // The deletion answers the open question of the profile's data: there will be none.
             // Without this the rights would wait forever. As it completes the state, it is told
             // as initiated and not as changed.
             n.profileDeleted(kSupervisors);
         },
         {},
         true,
         1,
         0,
         {{kSupervisors, true}},
         false},
        {"switching profiles clears the rights and tells at once, also when the subscription fails",
         [](Notifier& n, auto& session) {
             n.initial({});
             n.userInfo(kSupervisors);
             n.profile(kSupervisors);
             // Set after the first subscription succeeded, so just the requests of the switch
             // fail. They are recorded all the same: Supervisors is unsubscribed before Agents is
             // subscribed. The one changed signal is for the lost rights and does not wait for the
             // data of Agents.
             session.subscribeResult = false;
             n.userInfo(kAgents);
         },
         {},
         true,
         1,
         1,
         {{kSupervisors, true}, {kSupervisors, false}, {kAgents, true}},
         false},
        {"a switch to no profile unsubscribes and tells",
         [](Notifier& n, auto&) {
             n.initial({});
             n.userInfo(kSupervisors);
             n.profile(kSupervisors);
             // Unsubscribes Supervisors and sends no request for the empty id, hence two entries
             // and not three.
             n.userInfo(kNone);
         },
         {},
         true,
         1,
         1,
         {{kSupervisors, true}, {kSupervisors, false}},
         false},
        {"another user's assignments are ignored",
         [](Notifier& n, auto&) {
             n.userInfo(kNone);
             // The list is filtered entry by entry: the foreign Sales entry is dropped and the own
             // Support entry is kept. The removal below names Support but the other user, so the
             // own level survives it.
             n.initial({assignment(kSales, craViewAll, false, kOtherUser), assignment(kSupport, craViewOwn)});
             n.add(assignment(kBilling, craViewAll, false, kOtherUser));
             n.remove(kSupport, kOtherUser);
         },
         {{kSupport, Pemtor::gaViewOwn}},
         true,
         1,
         0,
         {},
         false},
        {"assignments are ignored while not signed in",
         [](Notifier& n, auto& session) {
             session.loggedIn = false;
             n.userInfo(kNone);
             // A list that comes while signed out does not count as arrived, so the rights stay
             // uninitialized and not merely empty.
             n.initial({assignment(kSales, craViewAll)});
             n.add(assignment(kSupport, craViewAll));
         },
         {},
         false,
         0,
         0,
         {},
         false},
        {"a second list replaces the first and initiates again",
         [](Notifier& n, auto&) {
             n.userInfo(kNone);
             n.initial({assignment(kSales, craViewAll)});
             // Sales is dropped, not merged with Support. The replacement is told by a second
             // initiated signal, and the changed count stays 0 although the levels differ.
             n.initial({assignment(kSupport, craViewOwn)});
         },
         {{kSupport, Pemtor::gaViewOwn}},
         true,
         2,
         0,
         {},
         false},
        {"unknown notification types are ignored",
         [](Notifier& n, auto&) {
             n.single(static_cast<TChangeOpAssignType>(99), assignment(kSales, craViewAll));
             // The notification names a real profile, yet no subscription is expected: the type is
             // judged before the id is used.
             n.userInfo(kSupervisors, NT_CUI_Unknown);
         },
         {},
         false,
         0,
         0,
         {},
         false},
    };
}

// Rights over a fake sign-in, with spies on both signals.
class Rights_Harness
{
public:
    Rights_Harness()
    {
        auto session = std::make_unique<Fake_Recording_Access_Session>();
        // The plain pointer is taken before the move, after which access_ owns the session. It
        // stays usable for as long as access_ lives.
        session_ = session.get();
        access_ = std::make_unique<RecordingAccess>(std::move(session));
        initiated_.emplace(access_.get(), &RecordingAccess::recordingAccessInitiated);
        changed_.emplace(access_.get(), &RecordingAccess::recordingAccessChanged);
    }

    // Flattens the map in its key order. The box is dropped from the result, so it is checked
    // here; otherwise a level stored under a wrong box would go unnoticed.
    std::vector<std::pair<ESL_INT32, GroupAccess>> levels() const
    {
        std::vector<std::pair<ESL_INT32, GroupAccess>> result;
        for (auto it = access_->groupAccess().cbegin(); it != access_->groupAccess().cend(); ++it)
        {
            EXPECT_EQ(it.key().boxID, kBox);
            result.emplace_back(it.key().dbID, it.value());
        }
        return result;
    }

    // Keeps the order in which the requests were made, which is what shows that a switch
    // unsubscribes before it subscribes.
    std::vector<Subscription> subscriptions() const
    {
        std::vector<Subscription> result;
        for (const CallRecProfileSubscribeRequest& r : session_->subscriptions)
        {
            EXPECT_EQ(r.id.boxID, kBox);
            result.push_back({r.id.dbID, r.subscribe});
        }
        return result;
    }

    // Whether every right of the profile is held; a profile is either held
    // whole or cleared whole.
    bool holdsProfileRights() const
    {
        const Pemtor::RecordingProfile& p = access_->profile();
        const bool all = p.Manage_Personal && p.Manage_Group && p.Manage_Emergency && p.Play_Personal && p.Play_Group &&
                         p.Play_Emergency;
        // A cleared profile must also have lost its name and HomeSystem. Use this with profiles
        // that have all six rights: one with Play_Group alone is neither whole nor cleared and
        // fails the expectation below.
        const bool none = !p.Manage_Personal && !p.Manage_Group && !p.Manage_Emergency && !p.Play_Personal &&
                          !p.Play_Group && !p.Play_Emergency && p.Profile_Name.isEmpty() && p.HomeSystem == 0;
        EXPECT_TRUE(all || none) << "a profile copied in part";
        return all;
    }

    Notifier notify;
    Fake_Recording_Access_Session* session_ = nullptr;
    std::unique_ptr<RecordingAccess> access_;
    // Optional because a spy needs the rights object, which the constructor's body makes. Declared
    // after access_, so the spies are destroyed before the object they watch.
    std::optional<QSignalSpy> initiated_;
    std::optional<QSignalSpy> changed_;
};

TEST(RecordingAccessTest, NotificationSequencesGiveTheRightsAndTheSignals)
{
    for (const Derivation& d : derivations())
    {
        SCOPED_TRACE(d.name);
        // Made anew for each row and destroyed before the next. The receiver is shared by the
        // whole program, so rights left over from an earlier row would react to the next row's
        // notifications as well.
        Rights_Harness h;
        d.steps(h.notify, *h.session_);
        EXPECT_EQ(h.levels(), d.levels);
        EXPECT_EQ(h.access_->isInitialized(), d.initialized);
        EXPECT_EQ(h.initiated_->count(), d.initiated);
        EXPECT_EQ(h.changed_->count(), d.changed);
        EXPECT_EQ(h.subscriptions(), d.subscriptions);
        EXPECT_EQ(h.holdsProfileRights(), d.profileRights);
    }
}

TEST(RecordingAccessTest, ProfileIsAnOwnCopyOfTheNotifiedFields)
{
    Rights_Harness h;
    h.notify.initial({});
    h.notify.userInfo(kAgents);
    {
        std::string name = "Zoë's agents";
        CallRecProfile p{};
        p.Profile_Name = name.data();
        p.Play_Group = true;
        p.ControlProperties.__bits = 5;
        p.ModifiedSystem = 7;
        p.ModifiedTS = TStamp{3, 4};
        p.Profile_ID = boxId(kAgents);
        emit MessageReceiver::instance()->callRecProfileChanged(p);
        // Overwrites the text with the same number of bytes, so the buffer stays where it is.
        // Rights that had kept the pointer would now show a name of x's; the string itself ends
        // with the block.
        name.assign(name.size(), 'x');
    }
    ASSERT_TRUE(h.access_->isInitialized());
    const Pemtor::RecordingProfile& profile = h.access_->profile();
    EXPECT_EQ(profile.Profile_Name, QString::fromUtf8("Zoë's agents"));
    EXPECT_TRUE(profile.Play_Group);
    EXPECT_FALSE(profile.Manage_Group);
    EXPECT_EQ(profile.ControlProperties.__bits, 5u);
    EXPECT_EQ(profile.ModifiedSystem, 7);
    EXPECT_EQ(profile.ModifiedTS.vx, 3u);
    EXPECT_EQ(profile.ModifiedTS.vminor, 4u);
}

TEST(RecordingAccessTest, LogoutClearsTheProfileButKeepsTheGroupsAndTheFlags)
{
    Rights_Harness h;
    h.notify.initial({assignment(kSales, craViewAll)});
    h.notify.userInfo(kSupervisors);
    h.notify.profile(kSupervisors);
    ASSERT_TRUE(h.access_->isInitialized());
    // Raised on the fake itself, as a lost connection would be. The profile goes, but no changed
    // signal is given and the rights still call themselves initialized.
    emit h.session_->onLogout(Pemtor::lcConnectionLost);
    EXPECT_TRUE(h.access_->isInitialized());
    EXPECT_FALSE(h.holdsProfileRights());
    EXPECT_EQ(h.levels(), (std::vector<std::pair<ESL_INT32, GroupAccess>>{{kSales, Pemtor::gaViewAll}}));
    EXPECT_EQ(h.changed_->count(), 0);
    // The next sign-in's profile is subscribed afresh, with nothing to unsubscribe.
    h.notify.userInfo(kSupervisors);
    // Two subscriptions with no unsubscription between them. The logout must forget the profile
    // id: if it were kept, the same id would make no call, as in the table above.
    EXPECT_EQ(h.subscriptions(), (std::vector<Subscription>{{kSupervisors, true}, {kSupervisors, true}}));
}

TEST(RecordingAccessTest, IgnoredNotificationsSayWhy)
{
    Rights_Harness h;
    // Level 1 lets the reasons through and holds back the traces, which the last expectation
    // relies on.
    Captured_Log log({{"recording_access", 1}});
    // One list yields three messages: the second Sales entry meets an existing membership and also
    // has the unknown level 7, and the Support entry belongs to another user.
    h.notify.initial(
        {assignment(kSales, craViewAll), assignment(kSales, 7), assignment(kSupport, 2, false, kOtherUser)});
    h.notify.remove(kBilling, kOtherUser);
    h.notify.single(static_cast<TChangeOpAssignType>(99), assignment(kSales, craViewAll));
    h.notify.userInfo(kNone, NT_CUI_Unknown);
    h.notify.profileDeleted(kAgents);
    // Kept for the end: signed out, the earlier assignments would stop at the sign-in check and
    // never reach the messages expected of them.
    h.session_->loggedIn = false;
    h.notify.add(assignment(kSales, craViewAll));
    const std::string text = log.text();
    for (const char* line : {
             "RecordingAccess::addAssignment(): User is already a member of this group.",
             "RecordingAccess::updateAssignment(): Unknown call recording access type: 7. Reset to craNoAccess.",
             "RecordingAccess::updateAssignment(): Wrong user Id. OpAssign message ignored.",
             "RecordingAccess::deleteAssignment(): Wrong user Id. OpAssign message ignored.",
             "Unexpected assignment type. Ignored.",
             "Unexpected user info type. Ignored.",
             "RecordingAccess::callRecProfileDeleted(): Wrong profile Id. Ignored",
             "RecordingAccess::opAssignment(): Not logged to QJ. OpAssign message ignored.",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("Inserted to the list"), std::string::npos) << "traces are level 2";
}

// The rights of a connection signed in to the test peer, followed from
// before the sign-in as the program does.
class RecordingAccessPeerTest : public ::testing::Test
{
protected:
    static constexpr int kSignalWaitMs = 20000;

    // The peer comes first because the home is set up in its folder. The presenter answers 1 at
    // once, so a message box cannot hold up the test. The sign-in is left to the test, which can
    // then place its spies before it.
    void SetUp() override
    {
        peer_ = std::make_unique<QJ_Connection_Peer>();
        ASSERT_FALSE(peer_->address().isEmpty()) << peer_->failure().toStdString();
        home_.emplace(peer_->folder());
        previousPresenter_ = Pemtor::setMessageBoxPresenter([](const Pemtor::MessageBoxRequest&) { return 1; });
        connection_ = std::make_unique<Pemtor::QJConnection>();
        access_ = std::make_unique<RecordingAccess>();
    }

    // The connection goes first, so that nothing new is queued. The receiver outlives the test, so
    // events still posted to it are removed here, or they would reach the next test's rights. The
    // home goes before the peer whose folder it uses.
    void TearDown() override
    {
        connection_.reset();
        access_.reset();
        QCoreApplication::removePostedEvents(MessageReceiver::instance());
        Pemtor::setMessageBoxPresenter(previousPresenter_);
        home_.reset();
        peer_.reset();
    }

    // Waits for a running total, not for new signals: a count already reached returns at once. One
    // wait ends at one signal, so going from 1 to 3 may take two rounds. The time limit applies to
    // each round.
    static bool waitForCount(QSignalSpy& spy, int count)
    {
        while (spy.count() < count)
            if (!spy.wait(kSignalWaitMs))
                return false;
        return true;
    }

    std::unique_ptr<QJ_Connection_Peer> peer_;
    std::unique_ptr<Pemtor::QJConnection> connection_;
    std::unique_ptr<RecordingAccess> access_;
    Pemtor::MessageBoxPresenter previousPresenter_;
    std::optional<Viewer_Home> home_;
};

TEST_F(RecordingAccessPeerTest, RightsChangesSentByThePeerAreFollowed)
{
    QSignalSpy initiated(access_.get(), &RecordingAccess::recordingAccessInitiated);
    QSignalSpy changed(access_.get(), &RecordingAccess::recordingAccessChanged);
    ASSERT_TRUE(connection_->open(peer_->address(), "demo", "demo"));
    ASSERT_TRUE(waitForCount(initiated, 1));
    EXPECT_EQ(access_->profile().Profile_Name, "Supervisors");
    EXPECT_TRUE(access_->profile().Play_Group);
    EXPECT_FALSE(access_->profile().Manage_Group);
    const QMap<DB_ID, GroupAccess> signedIn{{boxId(kSales), Pemtor::gaSupervisor},
                                            {boxId(kSupport), Pemtor::gaViewAll}};
    EXPECT_EQ(access_->groupAccess(), signedIn);

    ASSERT_TRUE(peer_->command("assignment-add pemtor:demo Billing craViewOwn", "notified pemtor:demo"));
    // The totals asked for from here on add up over the whole test: 1 after the new group, 3 after
    // the switch of profiles, 4 after the changed right, 5 after the deletion.
    ASSERT_TRUE(waitForCount(changed, 1));
    EXPECT_EQ(access_->groupAccess().value(boxId(kBilling)), Pemtor::gaViewOwn);

    // Told once when the old profile's rights go, once when the new one's arrive.
    ASSERT_TRUE(peer_->command("user-info pemtor:demo Agents", "notified pemtor:demo"));
    ASSERT_TRUE(waitForCount(changed, 3));
    EXPECT_EQ(access_->profile().Profile_Name, "Agents");
    EXPECT_FALSE(access_->profile().Play_Group);

    ASSERT_TRUE(peer_->command("profile-change Agents Play_Group=1", "notified pemtor:demo"));
    ASSERT_TRUE(waitForCount(changed, 4));
    EXPECT_TRUE(access_->profile().Play_Group);

    ASSERT_TRUE(peer_->command("profile-delete Agents", "notified pemtor:demo"));
    ASSERT_TRUE(waitForCount(changed, 5));
    EXPECT_TRUE(access_->profile().Profile_Name.isEmpty());
    EXPECT_FALSE(access_->profile().Play_Group);
    // Sales, Support and the added Billing: deleting the profile leaves the group levels alone,
    // and none of the changes counts as a new initiation.
    EXPECT_EQ(access_->groupAccess().size(), 3);
    EXPECT_EQ(initiated.count(), 1);
}

} // namespace
