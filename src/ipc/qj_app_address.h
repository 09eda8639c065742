// Asks the QJ system's controller where one of its applications listens,
// through the controller's application-management interface.
#pragma once

#include <memory>

#include "esl/esl_types.h"
#include "ipc/common_types.h"
#include "ipc/qj_socket_device.h"
#include "net/ip_addr.h"

enum QJ_App_Address_Code : ESL_INT32
{
    QJ_APP_ADDRESS_FOUND = 0,
    QJ_APP_ADDRESS_NOT_READY = 1,
    QJ_APP_ADDRESS_REQUEST_FAILED = 2,
    QJ_APP_ADDRESS_NONE = 3,
};

// The controller's own port: 7100 plus its application type.
inline constexpr ESL_UINT16 QJ_SC_PORT = 7100 + AT_SC;

// Over a device connected to the controller. On success the address is the
// controller's host (the one the device is connected to) and the port the
// application's own. An application type the controller's list has no entry
// for has no address.
ESL_INT32 qjGetAppAddress(QJ_Socket_Device* device, t_app_type type, IP_Addr* address, ESL_UINT16* port);

// Connects the device to the controller on host, asks as above and destroys
// the device before returning; an unreachable controller is a failed request.
ESL_INT32 qjGetAppAddress(std::unique_ptr<QJ_Socket_Device> device, const IP_Addr& host, t_app_type type,
                          IP_Addr* address, ESL_UINT16* port);
