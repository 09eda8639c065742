#include "rpc_test_records.h"

#include <stdexcept>

#include "xrpc/xrpc_memory_stream_input.h"
#include "xrpc/xrpc_types.h"

Bytes request_record(ESL_UINT32 xid, msg_type type, ESL_UINT32 call_id, ESL_UINT32 hash, XDR_Proc coder,
                     void* arguments, ESL_UINT32 timestamp)
{
    xrpc_header header{};
    header.xid = xid;
    header.msg_type = static_cast<ESL_INT32>(type);
    header.call_id = call_id;
    header.hash = hash;
    Bytes record = encode(XDR_xrpc_header, &header);
    if (type == msg_type::REQUEST_WITH_TS)
        record = concat({record, encode(XDR_u_int32, &timestamp)});
    return concat({record, encode(coder, arguments)});
}

Bytes reply_record(ESL_UINT32 xid, reply_status status, XDR_Proc coder, void* results)
{
    xrpc_header header{};
    header.xid = xid;
    header.msg_type = static_cast<ESL_INT32>(msg_type::REPLY);
    header.status = static_cast<ESL_INT32>(status);
    return concat({encode(XDR_xrpc_header, &header), encode(coder, results)});
}

Bytes as_last_fragment(const Bytes& record)
{
    return fragment(0x80000000u | static_cast<ESL_UINT32>(record.size()), record);
}

Parsed_Reply parse_reply(const Bytes& wire)
{
    if (wire.size() < 4 || xdr_load_be32(wire.data()) != (0x80000000u | (wire.size() - 4)))
        throw std::runtime_error("not one last fragment");
    Parsed_Reply reply{};
    XRPC_Memory_Stream_Input in(wire.data() + 4, wire.data() + wire.size());
    XDR_xrpc_header(in.input_coder(), &reply.header);
    reply.body.assign(wire.begin() + 4 + static_cast<ptrdiff_t>(in.used()), wire.end());
    return reply;
}
