/*
 * Fetches the controller's list of applications and turns one entry into an address and port. The
 * overload that owns the device connects it and then calls the other, which fetches the list and
 * checks readiness before it looks at the address. The outputs are written only on success.
 */
#include "ipc/qj_app_address.h"

#include <cstring>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "ipc/ipc_free_guard.h"
#include "ipc/version_check.h"
#include "xrpc/xrpc_tcp_client_connection.h"

ESL_DEBUG_GROUP(qj_client)

namespace {

// The status the controller reports for an application that runs and serves.
constexpr ESL_INT32 app_ready = 9;

bool is_ready(const IPC_SC::t_app_reg_info& entry)
{
    return entry.status == app_ready;
}

bool has_address(const IPC_SC::t_app_reg_info& entry)
{
    const t_ip_endpoint& endpoint = entry.address.endpoint;
    // Both parts are needed: an entry with a version but port 0 counts as having no address.
    return endpoint.addr.version != 0 && endpoint.port != 0;
}

// The whole list is zeroed, so that nothing of a failed or short answer can
// pass for an entry.
bool fetch_app_list(QJ_Socket_Device* device, IPC_SC::t_app_reg_list* list)
{
    XRPC_TCP_Client_Connection connection(device);
    IPC_SC::Application_Management_client_stub stub(&connection);
    try
    {
        stub.get_app_list(list);
        return true;
    }
    catch (...)
    {
        ESL_DEBUG_PRINT(0, "qjGetAppAddress() -- get_app_list() failed()\n");
        return false;
    }
}

} // namespace

ESL_INT32 qjGetAppAddress(QJ_Socket_Device* device, t_app_type type, IP_Addr* address, ESL_UINT16* port)
{
    ESL_ASSERT(address);
    ESL_ASSERT(port);
    const IP_Addr controller = device->peer_address();
    const char* name = NAME_t_app_type(type);
    ESL_DEBUG_PRINT(2, "qjGetAppAddress(%s) -- SC address %s\n", name, ip_to_text(&controller).c_str());

    IPC_SC::t_app_reg_list list;
    std::memset(&list, 0, sizeof list);
    // Set up after the memset and before the request, so each return below frees what decoding
    // allocated, also after a request that failed half way.
    IPC_Free_Guard list_guard(&list, IPC_SC::XDR_t_app_reg_list);
    if (!fetch_app_list(device, &list))
        return QJ_APP_ADDRESS_REQUEST_FAILED;

    const bool known_type = type >= 0 && type < AT_TOTAL;
    // The range test guards the index into apps. Because the controller's entry is tested first,
    // an unknown type gives NOT_READY while the controller is not ready and NONE once it is.
    if (!is_ready(list.apps[AT_SC]) || (known_type && !is_ready(list.apps[type])))
    {
        ESL_DEBUG_PRINT(2, "qjGetAppAddress() -- %s is not ready\n", name);
        return QJ_APP_ADDRESS_NOT_READY;
    }
    if (!known_type)
    {
        ESL_DEBUG_PRINT(2, "qjGetAppAddress() -- %s has no entry in the list\n", name);
        return QJ_APP_ADDRESS_NONE;
    }
    const IPC_SC::t_app_reg_info& entry = list.apps[type];
    if (!has_address(entry))
    {
        ESL_DEBUG_PRINT(2, "qjGetAppAddress() -- %s address is empty\n", name);
        return QJ_APP_ADDRESS_NONE;
    }
    // The entry's own address is only tested for presence: the application
    // is reached on the controller's host.
    *address = controller;
    *port = entry.address.endpoint.port;
    ESL_DEBUG_PRINT(3, "qjGetAppAddress() -- %s:%d\n", ip_to_text(address).c_str(), static_cast<int>(*port));
    return QJ_APP_ADDRESS_FOUND;
}

ESL_INT32 qjGetAppAddress(std::unique_ptr<QJ_Socket_Device> device, const IP_Addr& host, t_app_type type,
                          IP_Addr* address, ESL_UINT16* port)
{
    if (!device->connect(host, QJ_SC_PORT))
    {
        ESL_DEBUG_PRINT(0, "qjGetAppAddress() -- Could not connect to SC, error: %d, addr:%s\n", device->error(),
                        ip_to_text(&host).c_str());
        return QJ_APP_ADDRESS_REQUEST_FAILED;
    }
    // The device is only lent: it stays owned here and so outlives the connection object built on
    // it.
    return qjGetAppAddress(device.get(), type, address, port);
}
