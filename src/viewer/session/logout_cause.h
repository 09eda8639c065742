// Why a sign-in at the QJ system ended; carried by the connection's onLogout.
#pragma once

#include <QMetaType>

namespace Pemtor {

enum LogoutCause
{
    lcConnectionLost = 0,
    lcForcedLogout = 1,
    lcUserDeleted = 2,
};

} // namespace Pemtor

Q_DECLARE_METATYPE(Pemtor::LogoutCause)
