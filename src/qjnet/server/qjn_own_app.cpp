/*
 * Hands the protocol's application types to the channel code as plain ints and strings, converting
 * to and from its enum here.
 */
#include "qjnet/server/qjn_own_app.h"

#include "ipc/common_types.h"
#include "ipc/own_application_type.h"

int qjn_own_app_type()
{
    return ownApplicationType();
}

const char* qjn_own_app_type_name()
{
    return NAME_t_app_type(ownApplicationType());
}

int qjn_port_app_type()
{
    return AT_TOTAL;
}

int qjn_parse_app_type(const char* name)
{
    t_app_type type;
    return PARSE_t_app_type(name, &type) ? int(type) : -1;
}
