/*
 * Walks a decoded value with its own coder and returns the owned blocks, nulling each pointer
 * afterwards so a second pass finds nothing to release in an array. XDR_Free wraps the unchecked
 * form and turns exceptions into log lines.
 */
#include "xrpc/xdr_stream_free.h"

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "esl/esl_os.h"

ESL_DEBUG_GROUP(xrpc)

void XDR_StreamFree::XDR_string(char** text, ESL_UINT32)
{
    ESL_OS::free(*text);
    *text = nullptr;
}

void XDR_StreamFree::XDR_bytes(char** data, ESL_UINT32*, ESL_UINT32)
{
    ESL_OS::free(*data);
    *data = nullptr;
}

void XDR_StreamFree::XDR_array(void** elements, ESL_UINT32* count, ESL_UINT32, ESL_UINT32 element_size, XDR_Proc coder,
                               ESL_UINT32)
{
    // A decode that failed before allocating leaves no block, whatever the count says.
    if (!*elements)
        return;
    char* element = static_cast<char*>(*elements);
    // Elements go first, because the pointers to their own texts and blocks live inside this
    // block. The count must still match the block here; it is left unchanged afterwards.
    for (ESL_UINT32 i = 0; i < *count; ++i, element += element_size)
        coder(this, element);
    ESL_OS::free(*elements);
    *elements = nullptr;
}

void XDR_Free_unchecked(void* value, XDR_Proc coder)
{
    XDR_StreamFree stream;
    coder(&stream, value);
}

void XDR_Free(void* value, XDR_Proc coder)
{
    try
    {
        XDR_Free_unchecked(value, coder);
    }
    catch (const XRPC_Error& e)
    {
        ESL_DEBUG_PRINT(0, "XRPC exception during XDR_Free: '%s'\n", e.message());
        ESL_OS::print_backtrace();
    }
    catch (...)
    {
        ESL_DEBUG_PRINT(0, "Unknown exception during XDR_Free\n");
        ESL_OS::print_backtrace();
    }
}
