/*
 * Prints the report in two passes over the handle map. The first lists each tunnel with its
 * channels, under that tunnel's mutex, and collects the local ends that the channels point to. The
 * second names the TCP and in-memory ends that were not collected. The totals at the top come from
 * the shared counters, not from the map, so they can include handles of another server that shares
 * the counters.
 */
#include "qjnet/server/qjn_connections_report.h"

#include <set>
#include <unistd.h>

#include "esl/esl_assert.h"
#include "esl/esl_formatter.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/server/qjn_handle.h"
#include "qjnet/server/qjn_handle_counters.h"
#include "qjnet/channels/qjn_tcp_local.h"
#include "qjnet/tunnel/qjn_tunnel.h"

namespace {

void print_channel(FILE* out, QJN_channel_ctx* ctx, bool colour)
{
    (void)colour;
    QJN_handle* local = ctx->local_->cast_QJN_handle();
    // The cast to QJN_tcp_local and the choice between the letters M and L below rest on these
    // being the only two types.
    ESL_ASSERT(local->type() == QJN_handle::T_Mem_Local || local->type() == QJN_handle::T_TCP_Local);
    ESL_String peer;
    if (local->type() == QJN_handle::T_TCP_Local)
    {
        IP_Addr endpoint = static_cast<QJN_tcp_local*>(ctx->local_)->peer_addr();
        peer = ESL_String::formatted("%pe", &endpoint);
    }
    std::fprintf(out,
                 "  ch:%d\t%c.%d\tstatus:%d, remote_id:%d, \t%s %s\n"
                 "       \tcache:   down: %d,\tup: %d,\trule:%s\n"
                 "       \tsummary: down: %u,\tup: %u\n",
                 static_cast<int>(ctx->local_id_), local->type() == QJN_handle::T_Mem_Local ? 'M' : 'L',
                 local->handle_id(), ctx->state_, static_cast<int>(ctx->peer_id_), ctx->addressee_.c_str(),
                 peer.c_str(), static_cast<int>(ctx->input_.size()),
                 static_cast<int>(ctx->output_cache_ ? ctx->output_cache_->size() : 0),
                 qjn_buffering_rule_name(ctx->rule_), static_cast<unsigned>(ctx->bytes_received_),
                 static_cast<unsigned>(ctx->bytes_sent_));
}

} // namespace

void QJN_connections_report::print(FILE* out, const ESL_String& own_hop, const QJN_handle_counters& counters,
                                   const std::map<int, QJN_handle*>& handles)
{
    // Escape codes go only to a terminal, so a report sent to a file or pipe stays plain text.
    const bool colour = ::isatty(::fileno(out)) == 1;
    // Read once, so both figures on the line use the same count: 7 socket handles with 2 tunnels
    // print as 2 tunnels and 5 TCP channels.
    const ESL_INT64 tunnels = counters.tunnels.load();
    std::fprintf(out, "QJN server: '%s', %d tunnels, %d TCP channels, %d in-memory channels\n", own_hop.c_str(),
                 static_cast<int>(tunnels), static_cast<int>(counters.socket_handles.load() - tunnels),
                 static_cast<int>(counters.mem_ends.load()));
    std::fprintf(out, "QJN connections:\n");
    std::set<QJN_handle*> listed;
    for (const auto& entry : handles)
    {
        if (entry.second->type() != QJN_handle::T_Tunnel)
            continue;
        auto* tunnel = static_cast<QJN_tunnel*>(entry.second);
        std::lock_guard<ESL_Thread_Mutex> guard(tunnel->mutex());
        IP_Addr peer = tunnel->peer_endpoint();
        // The tunnel's name is used only once its hello has been received; until then a
        // placeholder is printed.
        ESL_String name =
            tunnel->hello_state() == QJN_tunnel::HS_Received ? tunnel->tunnel_name() : ESL_String("<non-identified>");
        ESL_String peer_text = ESL_String::formatted("%pe", &peer);
        std::fprintf(out, "T.%d, %s%s%s %s\n", tunnel->handle_id(), colour ? "\033[01;32m" : "", name.c_str(),
                     colour ? "\033[0m" : "", peer_text.c_str());
        tunnel->for_each_channel([&](QJN_channel_ctx* ctx) {
            // A channel without a local end has nothing to print or to collect.
            if (!ctx->local_)
                return;
            listed.insert(ctx->local_->cast_QJN_handle());
            print_channel(out, ctx, colour);
        });
    }
    for (const auto& entry : handles)
    {
        int type = entry.second->type();
        // Only channel ends are checked; tunnels and acceptors are never collected above and would
        // all be reported.
        if ((type == QJN_handle::T_TCP_Local || type == QJN_handle::T_Mem_Local) && !listed.count(entry.second))
            std::fprintf(out, "Garbage handle %d found\n", entry.first);
    }
    std::fflush(out);
}
