// Test programs that make tunnels shut the network layer down before the base
// library stops, as pemtor does: the threads that report lost tunnels are
// joined there.
#include "common/base_library_stop_hooks.h"
#include "qjnet/server/qjn_net_settings.h"

namespace {

const bool network_layer_shut_down_at_end = add_base_library_stop_hook(&qjnet_shutdown);

} // namespace
