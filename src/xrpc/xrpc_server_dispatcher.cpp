/*
 * Serves RPC requests one at a time: a header is decoded or handed in, a Stream_Attachment binds
 * the stream, and the call id is split into the module, interface and member numbers that index
 * the registered tables. A call that passes the lookups reaches its stub, which gets the
 * dispatcher itself and works on the bound stream through get_args and send_reply. The bound
 * stream, the current header and the replied flag are members shared by these steps, so a
 * dispatcher handles a single call at a time, and modules must be registered before calls to them
 * arrive.
 */
#include "xrpc/xrpc_server_dispatcher.h"

#include <cstdint>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "esl/esl_os.h"
#include "xrpc/xrpc_client_connection.h"
#include "xrpc/xrpc_errors.h"

ESL_DEBUG_GROUP(xrpc)

namespace {

// Log lines name objects by the low bits of their address.
unsigned log_id(const void* object)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(object));
}

bool is_request(ESL_INT32 type)
{
    return type == static_cast<ESL_INT32>(msg_type::REQUEST) ||
           type == static_cast<ESL_INT32>(msg_type::REQUEST_WITH_HASH) ||
           type == static_cast<ESL_INT32>(msg_type::REQUEST_WITH_TS);
}

const char* member_name(const XRPC_Interface_Def& iff, int m_id)
{
    // The bound is tested here because dispatch_call logs the name before it has validated the
    // member number.
    if (m_id < static_cast<int>(iff.member_count_) && iff.members_[m_id].name_)
        return iff.members_[m_id].name_;
    return "<UNKNOWN_MEMBER>";
}

} // namespace

// Binds the request's stream to the dispatcher for the length of one
// dispatch, and unbinds it also when the call throws.
class XRPC_Server_Dispatcher::Stream_Attachment
{
public:
    Stream_Attachment(XRPC_Server_Dispatcher& parent, XDR_StreamDuplex* stream) : m_parent(parent)
    {
        // Dispatches on one dispatcher must not nest: a second binding would replace the stream
        // that the outer call still has to answer on.
        ESL_ASSERT(!m_parent.stream_);
        m_parent.stream_ = stream;
        ESL_DEBUG_PRINT(3, "SrvDisp.0x%x, dispatch(0x%x) enter\n", log_id(&m_parent), log_id(stream));
    }

    ~Stream_Attachment()
    {
        // Logged before the pointer is cleared, since the line prints the stream's address from
        // it.
        ESL_DEBUG_PRINT(3, "SrvDisp.0x%x, dispatch(0x%x) exit\n", log_id(&m_parent), log_id(m_parent.stream_));
        m_parent.stream_ = nullptr;
    }

    Stream_Attachment(const Stream_Attachment&) = delete;
    Stream_Attachment& operator=(const Stream_Attachment&) = delete;

private:
    XRPC_Server_Dispatcher& m_parent;
};

XRPC_Server_Dispatcher::XRPC_Server_Dispatcher(const XRPC_Module_Def* module)
    : stream_(nullptr), header_{}, replied_(false)
{
    ESL_DEBUG_PRINT(2, "SrvDisp.0x%x created\n", log_id(this));
    if (module)
        register_module(module);
}

XRPC_Server_Dispatcher::~XRPC_Server_Dispatcher()
{
    // Null slots belong to interfaces that were never called; ids skipped at registration have no
    // slots at all.
    for (Module_Entry& module : modules_)
        for (XRPC_Interface* servant : module.servants_)
            if (servant)
                servant->release();
    ESL_DEBUG_PRINT(2, "SrvDisp.0x%x destroyed\n", log_id(this));
}

void XRPC_Server_Dispatcher::register_module(const XRPC_Module_Def* def)
{
    ESL_ASSERT(def && def->magic_ == XRPC_MODULE_DEF_MAGIC);
    ESL_DEBUG_PRINT(2, "SrvDisp.0x%x, register_module(0x%x) id = %d, count = %u\n", log_id(this), log_id(def), def->id_,
                    def->interface_count_);
    // A call id carries the module in one byte: no other id can be reached.
    ESL_ASSERT(def->id_ >= 0 && def->id_ <= 0xFF);
    // The module id is the index, so gaps are filled with empty entries: registering id 5 first
    // gives six entries, of which 0 to 4 have a null def_. Growing the table invalidates
    // references to its entries, and dispatch_call holds one while a stub runs, so register
    // between dispatches.
    if (modules_.size() <= static_cast<size_t>(def->id_))
        modules_.resize(static_cast<size_t>(def->id_) + 1);
    if (modules_[def->id_].def_)
        ESL_DEBUG_PRINT(0, "SrvDisp.0x%x, module %d has been already registered\n", log_id(this), def->id_);
    ESL_ASSERT(!modules_[def->id_].def_);
    const ESL_UINT32 size = def->interface_count_;
    ESL_ASSERT(size);
    modules_[def->id_].def_ = def;
    // One slot per interface, so the check of if_id against interface_count_ in dispatch_call also
    // bounds the index into servants_.
    modules_[def->id_].servants_.assign(size, nullptr);
}

void XRPC_Server_Dispatcher::dispatch(XDR_StreamDuplex* stream, ESL_UINT32* elapsed)
{
    stream->switch_input();
    xrpc_header header{};
    read_header(stream, &header);
    dispatch(stream, header, elapsed);
}

void XRPC_Server_Dispatcher::dispatch(XDR_StreamDuplex* stream, const xrpc_header& header, ESL_UINT32* elapsed)
{
    // Bound before anything can answer, because write_reply and get_args need stream_; the
    // destructor unbinds only after dispatch_call has sent any error reply.
    Stream_Attachment attachment(*this, stream);
    header_ = header;
    dispatch_call(elapsed);
}

// Unlike the shared header coder this reads the timestamp of
// REQUEST_WITH_TS, and it refuses replies and unknown types alike.
void XRPC_Server_Dispatcher::read_header(XDR_StreamDuplex* stream, xrpc_header* header)
{
    stream->skip_record();
    XDR_Stream* in = stream->input_coder();
    in->XDR_u_int32(&header->xid);
    in->XDR_int32(&header->msg_type);
    // Tested before the remaining fields are read, because the type decides which of them follow.
    // The throw comes before the stream is bound, so such a packet gets no reply.
    if (!is_request(header->msg_type))
    {
        ESL_DEBUG_PRINT(0, "SrvDisp.0x%x, invalid packet type %d (%s), request expected.\n", log_id(this),
                        header->msg_type, NAME_msg_type(header->msg_type));
        throw_logical_error("XRPC_Server_Dispatcher::read_xdr_header", "Unknown XRPC packet type");
    }
    in->XDR_u_int32(&header->call_id);
    // A plain REQUEST ends its header at the call id; reading on would consume the first bytes of
    // its arguments.
    if (header->msg_type == static_cast<ESL_INT32>(msg_type::REQUEST))
        return;
    in->XDR_u_int32(&header->hash);
    if (header->msg_type == static_cast<ESL_INT32>(msg_type::REQUEST_WITH_TS))
        in->XDR_u_int32(&header->timestamp);
}

void XRPC_Server_Dispatcher::dispatch_call(ESL_UINT32* elapsed)
{
    const ESL_UINT32 call_id = header_.call_id;
    const int mod_id = xrpc_call_module(call_id);
    const int if_id = xrpc_call_interface(call_id);
    const int m_id = xrpc_call_member(call_id);
    ESL_DEBUG_PRINT(3, "SrvDisp.0x%x, xid = 0x%x, mod_id = %d, if_id = %d, m_id = %d, flags = 0x%x\n", log_id(this),
                    header_.xid, mod_id, if_id, m_id, xrpc_call_flags(call_id));

    // Unsigned subtraction survives a wrap of the clock's low 32 bits: a stamp of 0xFFFFFFF0 and a
    // present value of 0x10 give 0x20, or 32 ms. It runs ahead of the lookups, so refused calls
    // are timed too.
    if (header_.msg_type == static_cast<ESL_INT32>(msg_type::REQUEST_WITH_TS) && elapsed)
        *elapsed = static_cast<ESL_UINT32>(ESL_OS::now_ms()) - header_.timestamp;

    // With only module 5 registered, module 9 fails the size test and module 3 the null def_ test;
    // both get the same answer.
    if (static_cast<size_t>(mod_id) >= modules_.size() || !modules_[mod_id].def_)
    {
        ESL_DEBUG_PRINT(0, "SrvDisp.0x%x invalid module %d, call_id = 0x%x\n", log_id(this), mod_id, call_id);
        answer(reply_status::INVALID_MODULE);
        return;
    }
    Module_Entry& module = modules_[mod_id];
    const XRPC_Module_Def& def = *module.def_;

    // An interface without members counts as absent, so its number may stay reserved in the table.
    if (static_cast<ESL_UINT32>(if_id) >= def.interface_count_ || !def.interfaces_[if_id].member_count_)
    {
        ESL_DEBUG_PRINT(0, "SrvDisp.0x%x invalid interface %d, call_id = 0x%x (%s)\n", log_id(this), if_id, call_id,
                        def.name_);
        answer(reply_status::INVALID_INTERFACE);
        return;
    }
    const XRPC_Interface_Def& iff = def.interfaces_[if_id];
    ESL_DEBUG_PRINT(2, "SrvDisp.0x%x, %s::%s::%s()\n", log_id(this), def.name_, iff.name_, member_name(iff, m_id));

    // Compared ahead of the member lookup: a call with both a stale hash and an unknown member
    // number is told INVALID_HASH.
    if (header_.msg_type == static_cast<ESL_INT32>(msg_type::REQUEST_WITH_HASH) && header_.hash != iff.hash_)
    {
        ESL_DEBUG_PRINT(0, "SrvDisp.0x%x invalid hash 0x%x, expected 0x%x, call_id = 0x%x (%s::%s)\n", log_id(this),
                        header_.hash, iff.hash_, call_id, def.name_, iff.name_);
        answer(reply_status::INVALID_HASH);
        return;
    }

    if (static_cast<ESL_UINT32>(m_id) >= iff.member_count_ || !iff.members_[m_id].stub_)
    {
        ESL_DEBUG_PRINT(0, "SrvDisp.0x%x invalid member %d, call_id = 0x%x (%s::%s)\n", log_id(this), m_id, call_id,
                        def.name_, iff.name_);
        answer(reply_status::INVALID_MEMBER);
        return;
    }

    // Reached only after all the checks, so a refused call never causes a servant to be made.
    XRPC_Interface* servant = servant_for(module, if_id);
    run_stub(iff.members_[m_id], servant, iff, module);
}

// Servants are made on the first call to their interface and live as long
// as the dispatcher.
XRPC_Interface* XRPC_Server_Dispatcher::servant_for(Module_Entry& module, int if_id)
{
    const XRPC_Interface_Def& iff = module.def_->interfaces_[if_id];
    ESL_ASSERT(iff.factory_);
    // A reference to the slot itself, so that the assignment below is what later calls find.
    XRPC_Interface*& slot = module.servants_[if_id];
    if (slot)
        return slot;
    XRPC_Interface* servant = iff.factory_(this);
    if (!servant)
    {
        ESL_DEBUG_PRINT(0, "SrvDisp.0x%x empty servant for interface %d, call_id = 0x%x (%s)\n", log_id(this), if_id,
                        header_.call_id, iff.name_);
        // Thrown outside run_stub, so it leaves dispatch without a reply. The slot is still null,
        // and the next call to the interface tries the factory again.
        throw_internal_error("XRPC_Server_Dispatcher::dispatch_call", "Empty servant for interface");
    }
    slot = servant;
    ESL_DEBUG_PRINT(2, "SrvDisp.0x%x servant 0x%x created for mod_id = %d, if_id = %d (%s::%s)\n", log_id(this),
                    log_id(servant), module.def_->id_, if_id, module.def_->name_, iff.name_);
    return servant;
}

// Arguments that do not decode are the caller's fault: they get GARBAGE_ARG
// unless a reply is already on its way, and the connection stays usable.
void XRPC_Server_Dispatcher::run_stub(const XRPC_Member_Def& member, XRPC_Interface* servant,
                                      const XRPC_Interface_Def& iff, const Module_Entry& module)
{
    // Reset for each call; a value left from the previous one would make a decoding error here be
    // rethrown instead of answered.
    replied_ = false;
    try
    {
        member.stub_(this, servant, &iff);
    }
    catch (const XRPC_XDR_Error& e)
    {
        ESL_DEBUG_PRINT(0, "SrvDisp.0x%x xdr error '%s' in stub, call_id = 0x%x (%s::%s::%s)\n", log_id(this),
                        e.message(), header_.call_id, module.def_->name_, iff.name_, member.name_);
        // A second reply would put another record with the same xid on the stream. The flag is set
        // before encoding starts, so an XDR error while coding the results also ends up here.
        if (replied_)
            throw;
        answer(reply_status::GARBAGE_ARG);
    }
}

void XRPC_Server_Dispatcher::answer(reply_status status)
{
    // The caller of a one-way call reads no reply, so a record sent now would be left lying in
    // front of the reply to its next call.
    if (xrpc_call_is_one_way(header_.call_id))
        return;
    write_reply(status, XDR_void, nullptr);
}

void XRPC_Server_Dispatcher::get_args(XDR_Proc coder, void* arguments)
{
    ESL_ASSERT(stream_);
    stream_->switch_input();
    coder(stream_->input_coder(), arguments);
}

void XRPC_Server_Dispatcher::mark_sensitive()
{
    ESL_ASSERT(stream_);
    stream_->mark_sensitive();
}

void XRPC_Server_Dispatcher::send_reply(XDR_Proc coder, void* results)
{
    write_reply(reply_status::SUCCESS, coder, results);
}

void XRPC_Server_Dispatcher::write_reply(reply_status status, XDR_Proc coder, void* results)
{
    ESL_ASSERT(stream_);
    // Set before the first byte is coded: once encoding has begun, a failure must not be followed
    // by a GARBAGE_ARG reply behind a partial record.
    replied_ = true;
    xrpc_header reply{};
    // The request's xid is echoed because the client pairs replies with calls by it and skips a
    // reply whose xid differs.
    reply.xid = header_.xid;
    reply.msg_type = static_cast<ESL_INT32>(msg_type::REPLY);
    reply.status = static_cast<ESL_INT32>(status);
    stream_->switch_output();
    XDR_Stream* out = stream_->output_coder();
    XDR_xrpc_header(out, &reply);
    coder(out, results);
    stream_->end_of_record();
}
