// Small helpers for tests that write out records' wire bytes by hand.
#pragma once

#include <cstring>
#include <functional>
#include <string>

#include "esl/esl_exception.h"
#include "xdr_test_io.h"

// A record as the decoders want it: every byte zero.
template <class T>
T zeroed_record()
{
    T value;
    std::memset(&value, 0, sizeof value);
    return value;
}

// The XDR form of a text: its length word, then its bytes padded to a word.
inline Bytes xdr_text(const std::string& text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    return words({static_cast<ESL_UINT32>(text.size())}) + bytes;
}

// What a coder raises: the error's word (and where, when asked), or "" when it
// raises nothing.
inline std::string coding_error(const std::function<void()>& code, std::string* where = nullptr)
{
    try
    {
        code();
    }
    catch (const XRPC_XDR_Error& e)
    {
        if (where)
            *where = e.where();
        return e.message();
    }
    return "";
}
