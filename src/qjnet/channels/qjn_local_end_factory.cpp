/*
 * Makes in-memory ends for channels that the peer opens and gives them to the RPC server in a
 * deferred step. An end is first registered with the host; the server's reference travels in a
 * Hand_Over owned by the deferred closure, which either passes it on or closes the end and drops
 * it. Reverse channels are checked against the tunnel and then take the same path.
 */
#include "qjnet/channels/qjn_local_end_factory.h"

#include <memory>

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "qjnet/channels/qjn_channel_address.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/channels/qjn_mem_local.h"
#include "qjnet/server/qjn_server_host.h"
#include "qjnet/tunnel/qjn_tunnel.h"
#include "qjnet/rpc/xrpc_qjn_server.h"

ESL_DEBUG_GROUP(qjn_srv)

namespace {

// The extra reference meant for the RPC server: given to it by the hand-over,
// or dropped (and the end closed) when the hand-over fails or never runs.
class Hand_Over
{
public:
    Hand_Over(QJN_server_host& host, QJN_mem_local* end) : host_(host), end_(end) {}
    ~Hand_Over()
    {
        if (end_)
            fail();
    }
    Hand_Over(const Hand_Over&) = delete;
    Hand_Over& operator=(const Hand_Over&) = delete;

    void run()
    {
        try
        {
            // The RPC server may have been detached since the end was made.
            if (host_.give_to_rpc_server(end_))
                end_ = nullptr;
            else
                fail();
        }
        catch (...)
        {
            ESL_DEBUG_PRINT(0, "QJN_Server::new_srv_mem_local Exception in add_session()\n");
            fail();
        }
    }

private:
    void fail()
    {
        // end_ is cleared first, so the destructor finds nothing left to do after a failed run and
        // the extra reference is released just once.
        QJN_mem_local* end = end_;
        end_ = nullptr;
        end->close();
        end->release();
    }

    QJN_server_host& host_;
    QJN_mem_local* end_;
};

} // namespace

QJN_mem_local* QJN_local_end_factory::new_srv_mem_local(QJN_server_host& host, QJN_channel_ctx* ctx)
{
    if (!host.rpc_server())
        return nullptr;
    auto* end = new QJN_mem_local(ctx, &host);
    end->add_ref();
    // Hand_Over cannot be copied, so the closure holds it through a shared_ptr; copies of the
    // closure then share the one reference.
    auto hand_over = std::make_shared<Hand_Over>(host, end);
    // On this early return hand_over is the last owner: its destructor closes the end and drops
    // the extra reference.
    if (host.add_handle(end, false) < 0)
        return nullptr;
    host.defer([hand_over] { hand_over->run(); });
    return end;
}

QJN_delivery_handle* QJN_local_end_factory::reverse_end(QJN_server_host& host, const ESL_String& addressee,
                                                        QJN_channel_ctx* ctx)
{
    // "reverse:channel:7;" gives the rest "channel:7", the hop "channel" and the id 7.
    const ESL_String rest = QJN_channel_address::hop_value(addressee);
    const ESL_String hop = QJN_channel_address::hop_name(rest);
    if (hop.compare("channel") != 0)
    {
        log_unknown_type(addressee);
        return nullptr;
    }
    unsigned long id = 0;
    const bool valid = QJN_channel_address::parse_decimal(QJN_channel_address::hop_value(rest), 0xFFFFFFFFu, id);
    // The lookup only proves that the named channel exists in ctx's own tunnel; the new end is
    // bound to ctx, not to the channel found.
    if (!valid || !ctx->tunnel_->find_channel(static_cast<ESL_UINT32>(id)))
    {
        ESL_DEBUG_PRINT(1, "new_QJN_local_req, Invalid requested '%s'. Unknown channel %d\n", addressee.c_str(),
                        int(id));
        return nullptr;
    }
    return new_srv_mem_local(host, ctx);
}

void QJN_local_end_factory::log_unknown_type(const ESL_String& addressee)
{
    ESL_DEBUG_PRINT(1, "Unsupported local connector requested '%s'. Unknown Type\n", addressee.c_str());
}
