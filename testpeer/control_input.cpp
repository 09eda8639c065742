/*
 * Turns one text line into a change of the test peer's shared state, a notification to a viewer,
 * or both. A line is split into words, execute picks a handler by the first word and the word
 * count, and the handler checks its arguments before it changes anything. Changes to rights and
 * profiles are stored first and announced afterwards, so a viewer that signs in later gets them
 * with its first notifications. Faults and forced login results are only stored here, apart from
 * dropping a tunnel; the servants act on them when a viewer calls.
 */
#include "control_input.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "peer_context.h"
#include "pending_notification.h"
#include "profile_fields.h"
#include "test_peer.h"

namespace {

// Bounds the count of "fault drop-after-blocks".
constexpr long kMaxBlockCount = 1000000;

// Splits at whitespace, so several blanks count as one and a blank line gives no words. An
// argument therefore cannot contain a blank, not even a profile's name.
std::vector<std::string> words_of(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// Succeeds only when the digits reach the end of the text: "12" passes, "12x" and the empty text
// do not. The value is written even on failure, so callers must look at the result first.
bool parse_number(const std::string& text, long* value)
{
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

// Compares the text with the name of each level from LA_NONE to LA_ALL; the amount stays untouched
// when none matches.
bool parse_amount(const std::string& text, ELogAmount* amount)
{
    for (ESL_INT32 value = LA_NONE; value <= LA_ALL; ++value)
    {
        if (text == NAME_ELogAmount(value))
        {
            *amount = static_cast<ELogAmount>(value);
            return true;
        }
    }
    return false;
}

// A name, or any number so a viewer's handling of unknown levels can be
// tried.
bool parse_access(const std::string& text, TCallRecordingAccess* access)
{
    long number = 0;
    if (parse_number(text, &number))
    {
        *access = static_cast<TCallRecordingAccess>(number);
        return true;
    }
    return PARSE_TCallRecordingAccess(text.c_str(), access);
}

// The login a viewer's hop name carries.
bool login_of(const std::string& viewer, std::string* login)
{
    // "pemtor:anna" gives "anna"; "pemtor:" alone is refused, as its login would be empty. A
    // viewer shorter than the prefix is no special case, since compare stops at the end of the
    // string.
    static const std::string prefix = "pemtor:";
    if (viewer.compare(0, prefix.size(), prefix) != 0 || viewer.size() == prefix.size())
        return false;
    *login = viewer.substr(prefix.size());
    return true;
}

// A group by its name or its dbID.
bool find_group(const Peer_Users& users, const std::string& text, DB_ID* group)
{
    long number = 0;
    // The flag is needed besides the number: "12abc" leaves 12 in number, and without the flag it
    // would match the group with dbID 12. The first group that fits by either name or dbID wins.
    const bool numeric = parse_number(text, &number);
    for (const auto& [name, id] : users.groups())
    {
        if (name == text || (numeric && id.dbID == number))
        {
            *group = id;
            return true;
        }
    }
    return false;
}

bool set_profile_field(Peer_Profile& profile, const std::string& assignment)
{
    // Only the first equals sign separates, so "Profile_Name=a=b" sets the name to "a=b".
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos)
        return false;
    const std::string name = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    if (name == "Profile_Name")
    {
        profile.name = value;
        return true;
    }
    for (const Profile_Flag& flag : profile_flags())
    {
        // A flag takes exactly "0" or "1"; another value matches no flag and ends in the failure
        // below, with the profile unchanged.
        if (name == flag.name && (value == "0" || value == "1"))
        {
            // The table holds a pointer to the member, so one loop can set whichever flag was
            // named.
            profile.fields.*flag.member = value == "1";
            return true;
        }
    }
    return false;
}

Control_Input::Outcome result_of(bool ok)
{
    return ok ? Control_Input::Outcome::done : Control_Input::Outcome::failed;
}

} // namespace

Control_Input::Control_Input(Test_Peer& peer) : notifier_(peer.notifier()), context_(peer.context()) {}

// Each branch checks the word count before its handler runs, which is what lets the handlers index
// words without checking again. A known command with a wrong count matches no branch and is
// reported as unknown, and so is a blank line.
Control_Input::Outcome Control_Input::execute(const std::string& line)
{
    const Words words = words_of(line);
    const std::string command = words.empty() ? std::string() : words[0];
    const size_t count = words.size();
    ELogAmount amount = LA_NONE;
    if (command == "quit" && count == 1)
        return Outcome::quit;
    if (command == "ini-update" && count == 2)
        return result_of(notifier_.ini_file_update(words[1]));
    if (command == "forced-logout" && count == 2)
        return result_of(notifier_.notify(words[1], Pending_Notification::of_type(UI_PMTM_FORCED_LOGOUT)));
    if (command == "user-deleted" && count == 2)
        return result_of(notifier_.notify(words[1], Pending_Notification::of_type(UI_PMTM_SOURCE_DELETED)));
    // The count is tested first, so words[2] exists when parse_amount reads it. An unknown level
    // makes the whole condition false, and the line ends as an unknown command.
    if (command == "upload-log" && count == 3 && parse_amount(words[2], &amount))
        return result_of(notifier_.upload_log_request(words[1], amount));
    if ((command == "assignment-add" || command == "assignment-update") && (count == 4 || count == 5))
        return result_of(assignment(words));
    if (command == "assignment-delete" && count == 3)
        return result_of(delete_assignment(words));
    if (command == "user-info" && count == 3)
        return result_of(user_info(words));
    if (command == "profile-change" && count >= 3)
        return result_of(change_profile(words));
    if (command == "profile-delete" && count == 2)
        return result_of(delete_profile(words));
    if (command == "fault" && count >= 2)
        return result_of(fault(words));
    if (command == "login-result" && count == 3)
        return result_of(login_result(words));
    std::fprintf(stderr, "pemtor-testpeer: unknown command: %s\n", line.c_str());
    return Outcome::failed;
}

// Only whether a session exists matters here; the login itself is not used. Being signed out
// counts as success because the callers have already stored their change, and subscribing to user
// notifications later sends the state as it is then.
bool Control_Input::tell_if_signed_in(const std::string& viewer, const Pending_Notification& notification)
{
    std::string login;
    if (!context_.sessions.login_of(viewer, &login))
    {
        std::printf("%s is not signed in: %s not sent\n", viewer.c_str(), notification.what().c_str());
        std::fflush(stdout);
        return true;
    }
    return notifier_.notify(viewer, notification);
}

// assignment-add|assignment-update VIEWER GROUP ACCESS [supervisor]
bool Control_Input::assignment(const Words& words)
{
    std::string login;
    DB_ID group{};
    TCallRecordingAccess access = craNoAccess;
    Peer_Rights::User_State state;
    // All arguments are checked before anything is stored, so a mistyped command leaves the rights
    // as they were. The user's state comes last because it needs the login parsed first; its user
    // is used below to build the assignment.
    if (!login_of(words[1], &login) || !find_group(context_.users, words[2], &group) ||
        !parse_access(words[3], &access) || (words.size() == 5 && words[4] != "supervisor") ||
        !context_.rights.user_state(login, &state))
    {
        std::fprintf(stderr, "pemtor-testpeer: usage: %s pemtor:LOGIN GROUP ACCESS [supervisor]\n", words[0].c_str());
        return false;
    }
    AgentAssignment assigned = context_.users.assignment(state.user, group);
    // Access and supervisor are both set from the command each time. An update without the fifth
    // word therefore takes the supervisor role away instead of keeping it.
    assigned.CallRecordAccess = access;
    assigned.IsSupervisor = words.size() == 5;
    bool added = false;
    context_.rights.store_assignment(login, assigned, &added);
    // The type asked for is sent even when it does not match, so a viewer's
    // handling of such news can be tried.
    const TChangeOpAssignType type = words[0] == "assignment-add" ? TCOAT_AddNew : TCOAT_Update;
    return tell_if_signed_in(words[1], Pending_Notification::assignment(type, assigned));
}

// assignment-delete VIEWER GROUP
bool Control_Input::delete_assignment(const Words& words)
{
    std::string login;
    DB_ID group{};
    Peer_Rights::User_State state;
    if (!login_of(words[1], &login) || !find_group(context_.users, words[2], &group) ||
        !context_.rights.user_state(login, &state))
    {
        std::fprintf(stderr, "pemtor-testpeer: usage: assignment-delete pemtor:LOGIN GROUP\n");
        return false;
    }
    // The viewer is told even if it had no assignment to this group, as nothing here checks for
    // one.
    context_.rights.delete_assignment(login, group);
    return tell_if_signed_in(words[1], Pending_Notification::assignment_deleted(state.user, group));
}

// user-info VIEWER PROFILE|none
bool Control_Input::user_info(const Words& words)
{
    std::string login;
    DB_ID profile = invalid_db_id;
    Peer_Rights::User_State state;
    // The order of these conditions matters: the new profile must be stored before the user's
    // state is read, or the notification would carry the old one. With "none" the lookup is
    // skipped and invalid_db_id is stored.
    if (!login_of(words[1], &login) || (words[2] != "none" && !context_.rights.find_profile(words[2], &profile)) ||
        !context_.rights.set_profile_of(login, profile) || !context_.rights.user_state(login, &state))
    {
        std::fprintf(stderr, "pemtor-testpeer: usage: user-info pemtor:LOGIN PROFILE|none\n");
        return false;
    }
    return tell_if_signed_in(words[1], Pending_Notification::user_info(state.extension, state.profile));
}

// profile-change PROFILE FIELD=VALUE...
bool Control_Input::change_profile(const Words& words)
{
    DB_ID id{};
    Peer_Profile profile;
    // The fields are applied to a local copy that is stored only after every one was accepted.
    // With "A=1 B=2", where A and B are flags, B fails and A's change is dropped with the copy.
    bool valid = context_.rights.find_profile(words[1], &id) && context_.rights.profile(id, &profile);
    for (size_t i = 2; valid && i < words.size(); ++i)
        valid = set_profile_field(profile, words[i]);
    if (!valid)
    {
        std::fprintf(stderr, "pemtor-testpeer: usage: profile-change PROFILE FIELD=0|1... (or Profile_Name=TEXT)\n");
        return false;
    }
    context_.rights.change_profile(profile);
    bool reached = true;
    // The notify call stands before "&& reached" so that it runs for every subscriber, even after
    // an earlier one could not be reached; the other way round the first failure would silence the
    // rest.
    for (const std::string& viewer : context_.sessions.subscribers(id))
        reached = notifier_.notify(viewer, Pending_Notification::profile_changed(profile)) && reached;
    return reached;
}

// profile-delete PROFILE
bool Control_Input::delete_profile(const Words& words)
{
    DB_ID id{};
    // The id is resolved while the profile still exists, because the subscriptions and the
    // notification below are keyed by it.
    if (!context_.rights.find_profile(words[1], &id))
    {
        std::fprintf(stderr, "pemtor-testpeer: usage: profile-delete PROFILE\n");
        return false;
    }
    context_.rights.delete_profile(id);
    bool reached = true;
    for (const std::string& viewer : context_.sessions.subscribers(id))
    {
        // The subscription is dropped whether or not the viewer can then be reached, so none is
        // left for a deleted profile.
        context_.sessions.subscribe(viewer, id, false);
        reached = notifier_.notify(viewer, Pending_Notification::profile_deleted(id)) && reached;
    }
    return reached;
}

// login-result LOGIN NAME|NUMBER|default
bool Control_Input::login_result(const Words& words)
{
    // The login is not checked against the known users. The stored result replaces the users'
    // answer when that login is next tried, and stays in force until "default" resets it.
    const std::string& login = words[1];
    const std::string& text = words[2];
    if (text == "default")
    {
        context_.login_results.reset(login);
        std::printf("login-result %s: default\n", login.c_str());
        std::fflush(stdout);
        return true;
    }
    // Any number, so that a viewer's handling of results it does not know
    // can be tried.
    long number = 0;
    Login_Result result = Login_Ok;
    // The range test comes before the cast to keep the number within 32 bits. 3000000000 is
    // outside, so it is not taken as numeric and is then tried, in vain, as a result name.
    const bool numeric = parse_number(text, &number) && number >= INT32_MIN && number <= INT32_MAX;
    if (numeric)
        result = static_cast<Login_Result>(number);
    if (!numeric && !PARSE_Login_Result(text.c_str(), &result))
    {
        std::fprintf(stderr, "pemtor-testpeer: usage: login-result LOGIN NAME|NUMBER|default\n");
        return false;
    }
    context_.login_results.force(login, result);
    std::printf("login-result %s: %d\n", login.c_str(), static_cast<int>(result));
    std::fflush(stdout);
    return true;
}

// fault drop-tunnel VIEWER | stall MS | refuse-open | zero-block | drop-after-blocks N | refuse-send |
//       incompatible | clear
bool Control_Input::fault(const Words& words)
{
    const std::string& kind = words[1];
    long ms = 0;
    long count = 0;
    if (kind == "drop-tunnel" && words.size() == 3)
    {
        // The channel is read before the session ends, since the two steps after that still need
        // it. A negative channel means there is no session and so no tunnel to drop.
        const int channel = context_.sessions.channel_of(words[2]);
        if (channel < 0)
        {
            std::fprintf(stderr, "pemtor-testpeer: %s is not signed in\n", words[2].c_str());
            return false;
        }
        // The session ends with the tunnel: the viewer may sign in again at once.
        context_.end_session(words[2]);
        context_.logins.logged_out(channel);
        notifier_.drop_tunnel(channel);
    }
    else if (kind == "stall" && words.size() == 3 && parse_number(words[2], &ms) && ms >= 0 && ms <= 3600000)
    {
        // The upper bound is one hour in milliseconds, which fits an int, so the cast loses
        // nothing. A value outside the range, such as -5, fails the condition and ends at the
        // usage message.
        context_.faults.set_stall_ms(static_cast<int>(ms));
    }
    else if (kind == "refuse-open" && words.size() == 2)
    {
        context_.faults.refuse_next_open();
    }
    else if (kind == "zero-block" && words.size() == 2)
    {
        context_.faults.empty_next_block();
    }
    else if (kind == "drop-after-blocks" && words.size() == 3 && parse_number(words[2], &count) && count >= 0 &&
             count <= kMaxBlockCount)
    {
        context_.faults.drop_after_blocks(static_cast<int>(count));
    }
    else if (kind == "refuse-send" && words.size() == 2)
    {
        context_.faults.refuse_next_send();
    }
    else if (kind == "incompatible" && words.size() == 2)
    {
        context_.faults.refuse_versions();
    }
    else if (kind == "clear" && words.size() == 2)
    {
        context_.faults.clear();
    }
    else
    {
        std::fprintf(stderr, "pemtor-testpeer: usage: fault drop-tunnel VIEWER | stall MS | refuse-open | "
                             "zero-block | drop-after-blocks N | refuse-send | incompatible | clear\n");
        return false;
    }
    // Reached only by an accepted fault. The output is flushed at once so that a program reading
    // it through a pipe sees the line without delay.
    std::printf("fault %s\n", kind.c_str());
    std::fflush(stdout);
    return true;
}
