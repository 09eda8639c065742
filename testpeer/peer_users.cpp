#include "peer_users.h"

#include <cstring>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "esl/esl_exception.h"
#include "ipc/login_types.h"

namespace {

Login_Result login_result_of(const QJsonValue& value)
{
    Login_Result result = Login_Ok;
    const QByteArray text = value.toString().toUtf8();
    if (!PARSE_Login_Result(text.constData(), &result))
        throw ESL_Exception("users.json: unknown login result '%s'", text.constData());
    return result;
}

DB_ID db_id_of(const QJsonValue& value)
{
    const QJsonObject id = value.toObject();
    return DB_ID{static_cast<ESL_UINT32>(id.value("boxID").toInteger()),
                 static_cast<ESL_INT32>(id.value("dbID").toInteger())};
}

// Copies text into a fixed field, cut to fit and always terminated.
template <size_t N> void copy_text(char (&field)[N], const std::string& text)
{
    std::strncpy(field, text.c_str(), N - 1);
    field[N - 1] = '\0';
}

} // namespace

void Peer_Users::load(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw ESL_Exception("cannot read %s", path.c_str());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject())
        throw ESL_Exception("%s: %s", path.c_str(), error.errorString().toUtf8().constData());
    const QJsonObject root = document.object();
    serial_number_ = root.value("system").toObject().value("serialNumber").toString().toStdString();
    const QJsonObject rules = root.value("loginRules").toObject();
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
    users_.clear();
    for (const QJsonValue& entry : root.value("users").toArray()) {
        const QJsonObject user = entry.toObject();
        if (!user.value("login").isString())
            continue;
        Peer_User known;
        known.login = user.value("login").toString().toStdString();
        known.password = user.value("password").toString().toStdString();
        known.id = db_id_of(user.value("id"));
        known.result = login_result_of(user.value("loginResult"));
        known.restricted_mode = user.value("restrictedMode").toBool();
        known.log_enabled = user.value("logEnabled").toBool();
        users_.push_back(known);
    }
}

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
    copy_text(result->QJSerialNumber, serial_number_);
    const Peer_User* user = find(login);
    if (!user) {
        result->LoginResult = unknown_login_;
        return;
    }
    if (user->password != password) {
        result->LoginResult = wrong_password_;
        return;
    }
    result->LoginResult = user->result;
    result->UrmId = user->id;
    // The client id only has to differ between users.
    result->ClientId = TID{static_cast<ESL_UINT16>(user->id.dbID), 1};
    result->LogEnabled = user->log_enabled;
    result->RestrictedMode = user->restricted_mode;
}
