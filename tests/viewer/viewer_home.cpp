/*
 * Switches the process to a private home on construction and puts HOME back on destruction,
 * removing the instance temporary folder at both ends so that none is carried from one home to
 * another.
 */
#include "viewer_home.h"

#include <stdlib.h>

#include <filesystem>

#include <QString>

#include "qjnet/tls/ossl_params_provider.h"
#include "support/app/instance_temp_folder.h"
#include "support/logs/log_files.h"
#include "viewer/session/qj_connection.h"

Viewer_Home::Viewer_Home(const std::string& folder) : path_(folder + "/home")
{
    std::filesystem::create_directories(path_ + "/logs");
    // Copied, as setenv may invalidate the pointer; an unset HOME leaves oldHome_ empty, and the
    // destructor then unsets it.
    if (const char* old = getenv("HOME"))
        oldHome_ = old;
    setenv("HOME", path_.c_str(), 1);
    // The process keeps its instance folder once made: one made under an
    // earlier home would outlive that home.
    removeInstanceTempFolder();
    setLogDirectory(QString::fromStdString(path_ + "/logs"));
    if (!OsslParamsProvider::instance()->is_initialized())
        OsslParamsProvider::instance()->init(0);
    Pemtor::QJConnection::setTlsPinFolder(QString::fromStdString(path_ + "/pins"));
}

Viewer_Home::~Viewer_Home()
{
    removeInstanceTempFolder();
    if (oldHome_)
        setenv("HOME", oldHome_->c_str(), 1);
    else
        unsetenv("HOME");
}
