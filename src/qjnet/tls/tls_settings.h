// What the TLS layer trusts and presents: the CA file or the pin folder for
// the connecting side, the certificate for the accepting side, and whether the
// unauthenticated anonymous suite may be used. Read from "config.ini" [Net].
#pragma once

#include "esl/esl_string.h"

class ESL_INI_File;

class TLS_Settings
{
public:
    // Keys of section [Net] in "config.ini".
    static constexpr const char* ca_file_key = "TLSCAFile";
    static constexpr const char* allow_anonymous_key = "TLSAllowAnonymous";
    static constexpr const char* cert_file_key = "TLSCertFile";
    static constexpr const char* key_file_key = "TLSKeyFile";

    // The default folder: "$HOME/.Yorvel/QJ Settings".
    TLS_Settings();

    // Takes the keys present in section [Net] of "config.ini" as the program
    // read it at its start; a missing key leaves the value as it is. A flag is
    // on only when its trimmed value is exactly "1". Throws ESL_Exception,
    // naming the file and the reason, when the pins in settings_folder stand
    // but cannot be read whole (ESL_Settings_File). The CA file is read where
    // it is used: by the TLS context, which the network layer's start makes.
    void load_config(const ESL_INI_File& config);

    // Where the pins of first-seen certificates are kept (created mode 0700).
    ESL_String settings_folder;
    // Trusted CA certificates in PEM; when empty, first-use pinning applies.
    ESL_String ca_file;
    // The accepting side's certificate chain and private key, in PEM.
    ESL_String cert_file;
    ESL_String key_file;
    // Also offer "ADH-AES256-SHA256", which authenticates nobody.
    bool allow_anonymous = false;
    // Offer only the anonymous suite: for a test peer without a certificate.
    bool anonymous_only = false;

    // The process-wide settings that the shared context is built from.
    static TLS_Settings current();
    static void set_current(const TLS_Settings& settings);
    // The viewer moves the pin folder to its own settings folder.
    static void set_settings_folder(const char* folder);

    // The name the user gave for the peer at an IP address (as ip_to_text
    // writes it), which a certificate must match in CA mode. An empty name
    // forgets it.
    static void set_peer_name(const char* ip_text, const char* name);
    // That name, or the IP address itself when none was given.
    static ESL_String peer_name(const char* ip_text);
};
