/*
 * Answers each call with the same constant and keeps no state.
 */
#include "ipc/own_application_type.h"

t_app_type ownApplicationType()
{
    return AT_QUIB;
}
