/*
 * Drains OpenSSL's error queue into the log in two forms. Both take an optional code the caller
 * already holds, log it first and then pop the queue, oldest entry first, until it is empty. The
 * plain form gives back the first code; the prefixed one also gathers the reason texts for the
 * caller.
 */
#include "qjnet/tls/openssl_error_log.h"

#include <openssl/err.h>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"

ESL_DEBUG_GROUP(openssl_misc)

namespace {

const size_t max_error_text = 1024;
const size_t max_reasons = 255;

void log_one(unsigned long code, const char* prefix)
{
    char text[max_error_text];
    ERR_error_string_n(code, text, sizeof(text));
    if (prefix)
        ESL_DEBUG_PRINT(0, "%s error: %s\n", prefix, text);
    else
        ESL_DEBUG_PRINT(0, "Error: %s\n", text);
}

// Adds one reason, cut to the room left. With 250 characters gathered, a piece of 12, its leading
// ", " included, adds only its first 5; at 255 nothing more is added, though the errors are still
// logged in full.
void append_reason(ESL_String& reasons, unsigned long code)
{
    const char* reason = ERR_reason_error_string(code);
    ESL_String piece = ESL_String::formatted("%s%s", reasons.empty() ? "" : ", ", reason ? reason : "???");
    size_t room = reasons.length() < max_reasons ? max_reasons - reasons.length() : 0;
    reasons.append(piece.c_str(), piece.length() < room ? piece.length() : room);
}

void log_prefixed(unsigned long code, const char* app_prefix_1, const char* app_prefix_2, const char* file, int line,
                  const char* data, int flags)
{
    char text[max_error_text];
    ERR_error_string_n(code, text, sizeof(text));
    // The data counts as text only when the flag says so; otherwise it must not be printed with
    // %s.
    const char* shown_data = (flags & ERR_TXT_STRING) && data ? data : "";
    ESL_DEBUG_PRINT(0, "OpenSSL error%s%s: %s:%s:%d:%s\n", app_prefix_1, app_prefix_2, text, file ? file : "", line,
                    shown_data);
}

} // namespace

unsigned long ossl_log_errors(unsigned long code, const char* prefix)
{
    // A given code leaves the queue untouched here, so a code that was only peeked at is logged
    // twice: once now and once when the loop pops it.
    unsigned long first = code ? code : ERR_get_error();
    if (first == 0)
        return 0;
    log_one(first, prefix);
    while (unsigned long next = ERR_get_error())
        log_one(next, prefix);
    return first;
}

ESL_String ossl_log_errors_prefixed(unsigned long code, const char* app_prefix_1, const char* app_prefix_2,
                                    const char* default_text)
{
    ESL_ASSERT(app_prefix_1 != __null);
    ESL_ASSERT(app_prefix_2 != __null);
    ESL_String reasons;
    if (code)
    {
        append_reason(reasons, code);
        log_prefixed(code, app_prefix_1, app_prefix_2, nullptr, 0, nullptr, 0);
    }
    const char* file = nullptr;
    const char* data = nullptr;
    int line = 0;
    int flags = 0;
    while (unsigned long queued = ERR_get_error_all(&file, &line, nullptr, &data, &flags))
    {
        append_reason(reasons, queued);
        log_prefixed(queued, app_prefix_1, app_prefix_2, file, line, data, flags);
    }
    if (reasons.empty())
    {
        reasons = default_text ? default_text : "???";
        ESL_DEBUG_PRINT(0, "OpenSSL error%s%s: %s\n", app_prefix_1, app_prefix_2, reasons.c_str());
    }
    return reasons;
}
