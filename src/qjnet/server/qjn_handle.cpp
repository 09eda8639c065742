/*
 * Ties a handle's process-wide id to its lifetime, from constructor to destructor.
 */
#include "qjnet/server/qjn_handle.h"

#include "qjnet/server/qjn_handle_id_factory.h"

QJN_handle::QJN_handle(int type) : type_(type), handle_id_(QJN_Handle_ID_Factory::instance()->allocate()) {}

QJN_handle::~QJN_handle()
{
    QJN_Handle_ID_Factory::instance()->release(handle_id_);
}
