/*
 * Allocates the output cache only for the two buffering rules and frees it with the context; under
 * any other rule the pointer stays null, which delete accepts.
 */
#include "qjnet/tunnel/qjn_channel_ctx.h"

QJN_channel_ctx::QJN_channel_ctx(QJN_tunnel* tunnel, ESL_UINT32 local_id, QJN_out_buffering_rule rule,
                                 const ESL_String& addressee)
    : local_id_(local_id), addressee_(addressee), input_(buffer_chunk_size), rule_(rule), tunnel_(tunnel)
{
    if (rule == QJN_OBR_BUFFER || rule == QJN_OBR_BUFFER_OR_DISCONNECT)
        output_cache_ = new mem_chunk_stream(buffer_chunk_size);
}

QJN_channel_ctx::~QJN_channel_ctx()
{
    delete output_cache_;
}
