/*
 * Turns OpenSSL's info and message callbacks into readable lines for the "ssl_sock" debug log. The
 * state logger reports handshake steps, alerts and failed exits as they happen. The message tracer
 * drops framing, checks the log level and has the describing function build one line from the
 * lookup tables in the anonymous namespace. Nothing here keeps state between calls or changes the
 * connection.
 */
#include "qjnet/tls/ssl_tracers.h"

#include "esl/esl_debug_group.h"
#include "esl/esl_formatter.h"

ESL_DEBUG_GROUP(ssl_sock)

namespace {

const char* side_name(int where)
{
    if (where & SSL_ST_CONNECT)
        return "SSL_connect";
    if (where & SSL_ST_ACCEPT)
        return "SSL_accept";
    return "undefined";
}

const char* version_name(int version)
{
    switch (version)
    {
    case SSL3_VERSION: return "SSL 3.0 ";
    case TLS1_VERSION: return "TLS 1.0 ";
    case TLS1_1_VERSION: return "TLS 1.1 ";
    case TLS1_2_VERSION: return "TLS 1.2 ";
    default: return "???";
    }
}

const char* content_type_name(int content_type)
{
    switch (content_type)
    {
    case SSL3_RT_CHANGE_CIPHER_SPEC: return "ChangeCipherSpec";
    case SSL3_RT_ALERT: return "Alert";
    case SSL3_RT_HANDSHAKE: return "Handshake";
    default: return "";
    }
}

const char* alert_level_name(unsigned level)
{
    switch (level)
    {
    case 1: return ", warning";
    case 2: return ", fatal";
    default: return ", ???";
    }
}

// The alert descriptions of the TLS standard.
const char* alert_description_name(unsigned description)
{
    switch (description)
    {
    case 0: return " close_notify";
    case 10: return " unexpected_message";
    case 20: return " bad_record_mac";
    case 21: return " decryption_failed";
    case 22: return " record_overflow";
    case 30: return " decompression_failure";
    case 40: return " handshake_failure";
    case 42: return " bad_certificate";
    case 43: return " unsupported_certificate";
    case 44: return " certificate_revoked";
    case 45: return " certificate_expired";
    case 46: return " certificate_unknown";
    case 47: return " illegal_parameter";
    case 48: return " unknown_ca";
    case 49: return " access_denied";
    case 50: return " decode_error";
    case 51: return " decrypt_error";
    case 60: return " export_restriction";
    case 70: return " protocol_version";
    case 71: return " insufficient_security";
    case 80: return " internal_error";
    case 90: return " user_canceled";
    case 100: return " no_renegotiation";
    default: return " ???";
    }
}

const char* handshake_type_name(unsigned type)
{
    switch (type)
    {
    case 0: return ", HelloRequest";
    case 1: return ", ClientHello";
    case 2: return ", ServerHello";
    case 11: return ", Certificate";
    case 12: return ", ServerKeyExchange";
    case 13: return ", CertificateRequest";
    case 14: return ", ServerHelloDone";
    case 15: return ", CertificateVerify";
    case 16: return ", ClientKeyExchange";
    case 20: return ", Finished";
    default: return "???";
    }
}

bool is_record_version(int version)
{
    return version == SSL3_VERSION || version == TLS1_VERSION || version == TLS1_1_VERSION || version == TLS1_2_VERSION;
}

} // namespace

void ssl_state_logger(const SSL* ssl, int where, int ret)
{
    const char* side = side_name(where);
    // where is a set of bits, so each kind of event is tested by mask. A handshake start or end,
    // or an exit with a positive ret, matches no branch and logs nothing.
    if (where & SSL_CB_LOOP)
        ESL_DEBUG_PRINT(2, "%s:%s\n", side, SSL_state_string_long(ssl));
    else if (where & SSL_CB_ALERT)
        ESL_DEBUG_PRINT(2, "SSL alert %s:%s:%s\n", (where & SSL_CB_READ) ? "read" : "write",
                        SSL_alert_type_string_long(ret), SSL_alert_desc_string_long(ret));
    else if ((where & SSL_CB_EXIT) && ret == 0)
        ESL_DEBUG_PRINT(2, "%s:failed in %s\n", side, SSL_state_string_long(ssl));
    else if ((where & SSL_CB_EXIT) && ret < 0)
        ESL_DEBUG_PRINT(2, "%s:error in %s\n", side, SSL_state_string_long(ssl));
}

// Received bytes 2 and 40 of a TLS 1.2 alert give "<<< TLS 1.2 Alert [length 0002], fatal
// handshake_failure". The length is hexadecimal: 300 bytes show as 012c.
void ssl_describe_message(int write_p, int version, int content_type, const unsigned char* buf, size_t len, char* text,
                          size_t size)
{
    const char* type = "";
    const char* details_1 = "";
    const char* details_2 = "";
    if (is_record_version(version))
    {
        type = content_type_name(content_type);
        // The length tests here and below guard the reads of buf: an alert needs both its bytes, a
        // handshake message only the first, which is its type.
        if (content_type == SSL3_RT_ALERT && len == 2)
        {
            details_1 = alert_level_name(buf[0]);
            details_2 = alert_description_name(buf[1]);
        }
        else if (content_type == SSL3_RT_HANDSHAKE && len > 0)
            details_1 = handshake_type_name(buf[0]);
    }
    esl_snprintf(text, size, "%s %s%s [length %04lx]%s%s", write_p ? ">>>" : "<<<", version_name(version), type,
                 static_cast<unsigned long>(len), details_1, details_2);
}

void ssl_message_tracer(int write_p, int version, int content_type, const void* buf, size_t len, SSL*, void*)
{
    // Record headers and inner content types are framing, not protocol messages.
    if (content_type == SSL3_RT_HEADER || content_type == SSL3_RT_INNER_CONTENT_TYPE)
        return;
    // Tested before formatting, so that a quiet log does not pay for building the text of each
    // message.
    if (!esl_debug_group().passes(2))
        return;
    // The peer's bytes only select among fixed names and are never copied, so the line stays far
    // shorter than this buffer.
    char text[256];
    ssl_describe_message(write_p, version, content_type, static_cast<const unsigned char*>(buf), len, text,
                         sizeof(text));
    ESL_DEBUG_PRINT(2, "%s\n", text);
}
