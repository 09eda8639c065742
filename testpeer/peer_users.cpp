/*
 * Reads the JSON description of the users into plain members and then answers logins and lookups
 * from them. load fills the groups and the assignment defaults before it reaches the users,
 * because each user's assignments are resolved by group name and start from those defaults. Small
 * helpers turn JSON values into ids, stamps, enums and bit sets; a control property or group name
 * that is not known stops the load with an exception. No lock is taken, so load must not run while
 * another thread reads.
 */
#include "peer_users.h"

#include <algorithm>
#include <cstring>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "esl/esl_exception.h"
#include "esl/esl_settings_file.h"
#include "fixed_text.h"
#include "ipc/login_types.h"
#include "profile_fields.h"

namespace {

// Missing parts count as 0, so a value that is no object gives {0, 0}. That is not invalid_db_id,
// which is {0, -1}.
DB_ID db_id_of(const QJsonValue& value)
{
    const QJsonObject id = value.toObject();
    return DB_ID{static_cast<ESL_UINT32>(id.value("boxID").toInteger()),
                 static_cast<ESL_INT32>(id.value("dbID").toInteger())};
}

TStamp stamp_of(const QJsonValue& value)
{
    const QJsonObject stamp = value.toObject();
    return TStamp{static_cast<ESL_UINT32>(stamp.value("vx").toInteger()),
                  static_cast<ESL_UINT32>(stamp.value("vminor").toInteger())};
}

// Runs the enum's own parser over the text and throws when the parser refuses it. A missing or
// non-string value reaches the parser as empty text.
template <typename Enum>
Enum parsed(const QJsonValue& value, bool (*parse)(const char*, Enum*), const char* what)
{
    Enum result{};
    const QByteArray text = value.toString().toUtf8();
    if (!parse(text.constData(), &result))
        throw ESL_Exception("users.json: unknown %s '%s'", what, text.constData());
    return result;
}

// Turns a list of property names into a bit set in which a property's number is its bit position:
// numbers 0 and 2 give 1 | 4 = 5. A repeated name sets the same bit again, and a missing or empty
// list gives 0.
ESL_UINT32 control_properties_of(const QJsonValue& value)
{
    ESL_UINT32 bits = 0;
    for (const QJsonValue& name : value.toArray())
    {
        const QByteArray text = name.toString().toUtf8();
        ESL_INT32 property = 0;
        // Tries the numbers upwards from 0, and ending one past CRP_OnDemandStartStop means that
        // no name matched. A property numbered above that one would need this bound and the test
        // below moved.
        while (property <= CRP_OnDemandStartStop &&
               std::strcmp(NAME_ECRP_ControlProperties(property), text.constData()) != 0)
            ++property;
        if (property > CRP_OnDemandStartStop)
            throw ESL_Exception("users.json: unknown control property '%s'", text.constData());
        bits |= 1u << property;
    }
    return bits;
}

Login_Result login_result_of(const QJsonValue& value)
{
    return parsed<Login_Result>(value, PARSE_Login_Result, "login result");
}

} // namespace

void Peer_Users::load(const std::string& path)
{
    // Read as a settings file is: a named pipe in its place would hang the start.
    const ESL_Settings_File file(path.c_str());
    file.require("the users file");
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(file.text().data(), static_cast<qsizetype>(file.text().size())), &error);
    // A parse failure leaves a null document, which is no object either, so one test covers broken
    // text and a wrong top-level type.
    if (!document.isObject())
        throw ESL_Exception("%s: %s", path.c_str(), error.errorString().toUtf8().constData());
    const QJsonObject root = document.object();
    serial_number_ = root.value("system").toObject().value("serialNumber").toString().toStdString();
    const QJsonObject rules = root.value("loginRules").toObject();
    // Both values come from the parser, so the members' initial values are no fallback for a
    // missing rule.
    wrong_password_ = login_result_of(rules.value("wrongPassword"));
    unknown_login_ = login_result_of(rules.value("unknownLogin"));
    const QJsonObject database = root.value("database").toObject();
    database_name_ = database.value("name").toString().toStdString();
    const QJsonObject viewer = database.value("viewer").toObject();
    database_user_ = viewer.value("user").toString().toStdString();
    database_password_ = viewer.value("password").toString().toStdString();
    const QJsonObject admin = database.value("admin").toObject();
    admin_user_ = admin.value("user").toString().toStdString();
    admin_password_ = admin.value("password").toString().toStdString();
    // Cleared first, as the profiles and users are, so that a second load replaces the entries
    // instead of adding to them.
    groups_.clear();
    for (const QJsonValue& entry : root.value("groups").toArray())
        groups_.emplace_back(entry.toObject().value("name").toString().toStdString(),
                             db_id_of(entry.toObject().value("id")));
    load_profiles(root.value("profiles").toArray());
    const QJsonObject defaults = root.value("assignmentDefaults").toObject();
    // Starts from an empty record, so the fields not set below hold nothing from an earlier load.
    assignment_defaults_ = AgentAssignment{};
    assignment_defaults_.Enabled = defaults.value("Enabled").toBool();
    assignment_defaults_.Priority = defaults.value("Priority").toInt();
    assignment_defaults_.CallRecordMode =
        parsed<CallRecordingMode>(defaults.value("CallRecordMode"), PARSE_CallRecordingMode, "call recording mode");
    assignment_defaults_.MailBoxAccess = defaults.value("MailBoxAccess").toBool();
    assignment_defaults_.ModifiedSystem = defaults.value("ModifiedSystem").toInt();
    assignment_defaults_.ModifiedTS = stamp_of(defaults.value("ModifiedTS"));
    assignment_defaults_.CanCall = defaults.value("CanCall").toBool();
    assignment_defaults_.CanChat = defaults.value("CanChat").toBool();
    users_.clear();
    for (const QJsonValue& entry : root.value("users").toArray())
    {
        const QJsonObject user = entry.toObject();
        // An entry without a login string is skipped before its other fields are parsed, so they
        // cannot fail the load.
        if (!user.value("login").isString())
            continue;
        Peer_User known;
        known.login = user.value("login").toString().toStdString();
        known.password = user.value("password").toString().toStdString();
        known.id = db_id_of(user.value("id"));
        known.result = login_result_of(user.value("loginResult"));
        known.restricted_mode = user.value("restrictedMode").toBool();
        known.log_enabled = user.value("logEnabled").toBool();
        known.extension = user.value("extension").toString().toStdString();
        // Without an object the id stays invalid_db_id; db_id_of alone would turn a missing
        // profile into {0, 0}.
        if (user.value("callRecProfile").isObject())
            known.profile_id = db_id_of(user.value("callRecProfile"));
        // Needs the id and login set above: the id goes into each assignment, the login into the
        // error text.
        load_assignments(user.value("assignments"), &known);
        users_.push_back(known);
    }
}

void Peer_Users::load_profiles(const QJsonArray& profiles)
{
    profiles_.clear();
    for (const QJsonValue& entry : profiles)
    {
        const QJsonObject object = entry.toObject();
        Peer_Profile profile;
        // The name is kept as a string beside the fields, and record() connects the two.
        profile.name = object.value("Profile_Name").toString().toStdString();
        // The table pairs each JSON name with its member, so a flag added there is read here as
        // well. A missing flag counts as false.
        for (const Profile_Flag& flag : profile_flags())
            profile.fields.*flag.member = object.value(flag.name).toBool();
        profile.fields.ControlProperties.__bits = control_properties_of(object.value("ControlProperties"));
        profile.fields.HomeSystem = object.value("HomeSystem").toInt();
        profile.fields.ModifiedSystem = object.value("ModifiedSystem").toInt();
        profile.fields.ModifiedTS = stamp_of(object.value("ModifiedTS"));
        profile.fields.Profile_ID = db_id_of(object.value("Profile_ID"));
        profiles_.push_back(profile);
    }
}

void Peer_Users::load_assignments(const QJsonValue& entries, Peer_User* user)
{
    for (const QJsonValue& entry : entries.toArray())
    {
        const QJsonObject object = entry.toObject();
        const std::string group = object.value("group").toString().toStdString();
        const auto found =
            std::find_if(groups_.begin(), groups_.end(), [&](const auto& g) { return g.first == group; });
        // An unknown group ends the load instead of being skipped, so a misspelt name shows at
        // once and not as a missing assignment.
        if (found == groups_.end())
            throw ESL_Exception("users.json: %s is assigned to the unknown group '%s'", user->login.c_str(),
                                group.c_str());
        // Starts from the defaults and then overrides the two values the file gives for each user
        // and group.
        AgentAssignment assigned = assignment(user->id, found->second);
        assigned.IsSupervisor = object.value("IsSupervisor").toBool();
        assigned.CallRecordAccess = parsed<TCallRecordingAccess>(object.value("CallRecordAccess"),
                                                                 PARSE_TCallRecordingAccess, "call recording access");
        user->assignments.push_back(assigned);
    }
}

AgentAssignment Peer_Users::assignment(const DB_ID& user, const DB_ID& group) const
{
    AgentAssignment result = assignment_defaults_;
    result.UserID = user;
    result.SystemServiceID = group;
    return result;
}

CallRecProfile Peer_Profile::record() const
{
    CallRecProfile result = fields;
    // Points into name without copying it, so the record must not outlive this profile.
    result.Profile_Name = const_cast<char*>(name.c_str());
    return result;
}

// When two users share a login, the first one in the file wins. The pointer goes into users_, so
// it must not be kept across another load.
const Peer_User* Peer_Users::find(const char* login) const
{
    for (const Peer_User& user : users_)
        if (user.login == login)
            return &user;
    return nullptr;
}

void Peer_Users::answer_login(const char* login, const char* password, t_login_result* result) const
{
    *result = {};
    // Filled in before the checks, so a refused login gets the serial number too.
    copy_text(result->QJSerialNumber, serial_number_);
    const Peer_User* user = find(login);
    // Both refusals return before the id and flags are set, so those stay as cleared above.
    if (!user)
    {
        result->LoginResult = unknown_login_;
        return;
    }
    if (user->password != password)
    {
        result->LoginResult = wrong_password_;
        return;
    }
    // The right password can still get a failure here, if the file gives the user such a result;
    // the id and flags are filled in either way.
    result->LoginResult = user->result;
    result->UrmId = user->id;
    // The client id only has to differ between users.
    result->ClientId = TID{static_cast<ESL_UINT16>(user->id.dbID), 1};
    result->LogEnabled = user->log_enabled;
    result->RestrictedMode = user->restricted_mode;
}
