// The QJ system's users as the peer knows them from users.json: who may sign
// in with which password and what the login answers, their call-recording
// profiles and operator assignments, the system's serial number, and the
// database account handed to the viewer.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ipc/callrec_profile.h"
#include "ipc/callrec_settings.h"
#include "ipc/db_id_order.h"
#include "ipc/login_records.h"

// The id of "no profile" and "no group".
constexpr DB_ID invalid_db_id{0, -1};

struct Peer_Profile
{
    std::string name;
    // Every field but the name, which record() points at.
    CallRecProfile fields{};

    // The record as sent; valid while this object is unchanged.
    CallRecProfile record() const;
};

struct Peer_User
{
    std::string login;
    std::string password;
    DB_ID id{};
    Login_Result result = Login_Ok;
    bool restricted_mode = false;
    bool log_enabled = false;
    std::string extension;
    DB_ID profile_id = invalid_db_id;
    std::vector<AgentAssignment> assignments;
};

class Peer_Users
{
public:
    // Reads users.json; throws ESL_Exception when the file is missing or not
    // the expected form.
    void load(const std::string& path);

    // The login's answer: the user's own result for the right password,
    // the configured failures for a wrong password or an unknown login.
    void answer_login(const char* login, const char* password, t_login_result* result) const;

    // The viewer's account, which get_mysql_login hands out.
    const std::string& database_user() const { return database_user_; }
    const std::string& database_password() const { return database_password_; }
    // The peer's own account, which may change the recordings' rows.
    const std::string& admin_user() const { return admin_user_; }
    const std::string& admin_password() const { return admin_password_; }
    const std::string& database_name() const { return database_name_; }
    const std::vector<Peer_User>& users() const { return users_; }
    const std::vector<Peer_Profile>& profiles() const { return profiles_; }
    // Group names and ids.
    const std::vector<std::pair<std::string, DB_ID>>& groups() const { return groups_; }
    // An assignment of the user to the group with the defaults of users.json.
    AgentAssignment assignment(const DB_ID& user, const DB_ID& group) const;
    const Peer_User* find(const char* login) const;

private:
    void load_profiles(const class QJsonArray& profiles);
    void load_assignments(const class QJsonValue& entries, Peer_User* user);

    std::vector<Peer_User> users_;
    std::string serial_number_;
    Login_Result wrong_password_ = Login_InvalidPassword;
    Login_Result unknown_login_ = Login_InvalidLogonID;
    std::string database_user_;
    std::string database_password_;
    std::string admin_user_;
    std::string admin_password_;
    std::string database_name_;
    std::vector<Peer_Profile> profiles_;
    std::vector<std::pair<std::string, DB_ID>> groups_;
    AgentAssignment assignment_defaults_{};
};
