#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/x509.h>

#include "child_process.h"
#include "common/owned_child.h"
#include "common/pipe_writer_rescue.h"
#include "common/temp_folder.h"
#include "esl/esl_exception.h"
#include "esl/esl_ini_file.h"
#include "esl/esl_settings_file.h"
#include "qjnet/tls/ossl_params_provider.h"
#include "qjnet/tls/ssl_ctx_factory.h"
#include "qjnet/tls/ssl_tracers.h"
#include "qjnet/tls/tls_pin_store.h"
#include "qjnet/tls/tls_settings.h"
#include "test_pki_suite.h"

namespace {

struct Ctx_Free
{
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using Ctx_Ptr = std::unique_ptr<SSL_CTX, Ctx_Free>;

template <class Action>
std::string exception_text(Action action)
{
    try
    {
        action();
    }
    catch (const ESL_Exception& e)
    {
        return e.message();
    }
    return "no exception";
}

// The names of the suites a context offers for TLS 1.2 (TLS 1.3 suites are named "TLS_...").
std::string cipher_names(SSL_CTX* ctx)
{
    std::string names;
    STACK_OF(SSL_CIPHER)* ciphers = SSL_CTX_get_ciphers(ctx);
    for (int i = 0; i < sk_SSL_CIPHER_num(ciphers); ++i)
    {
        const SSL_CIPHER* cipher = sk_SSL_CIPHER_value(ciphers, i);
        std::string name = SSL_CIPHER_get_name(cipher);
        if (name.rfind("TLS_", 0) != 0)
            names += (names.empty() ? "" : ":") + name;
    }
    return names;
}

mode_t mode_of(const std::string& path)
{
    struct stat st = {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(OsslParamsProvider, RejectsAnUnsupportedLevelAndStaysUninitialised)
{
    OsslParamsProvider provider;
    EXPECT_THROW(provider.init(2), ESL_Exception);
    EXPECT_FALSE(provider.is_initialized());
    try
    {
        provider.cipher_list();
        ADD_FAILURE() << "read before init";
    }
    catch (const ESL_Exception& e)
    {
        EXPECT_STREQ("OsslParamProvider not initialized", e.message());
    }
    try
    {
        provider.init(7);
    }
    catch (const ESL_Exception& e)
    {
        EXPECT_STREQ("OsslParamProvider: unsupported level", e.message());
    }
}

TEST(OsslParamsProvider, LevelOnePinsTls12WithTheStrictList)
{
    OsslParamsProvider provider;
    provider.init(1);
    EXPECT_TRUE(provider.is_initialized());
    EXPECT_EQ(1u, provider.level());
    EXPECT_EQ(TLS1_2_VERSION, provider.min_version());
    EXPECT_EQ(TLS1_2_VERSION, provider.max_version());
    EXPECT_STREQ("prime256v1", provider.curve_name().c_str());
    EXPECT_NE(nullptr, std::strstr(provider.cipher_list().c_str(), "!SHA1"));
    provider.init(0);
    EXPECT_EQ(0, provider.max_version());
    EXPECT_STREQ("HIGH:-aNULL:!MD5:!RC4", provider.cipher_list().c_str());
}

TEST(Create_CTX_inst, NeedsInitialisedParameters)
{
    ESL_Singleton<OsslParamsProvider>::close();
    EXPECT_EQ("OpenSSL parameters not initialized", exception_text([] { create_CTX_inst(TLS_Settings()); }));
    OsslParamsProvider::instance()->init(1);
}

TEST(Create_CTX_inst, OffersTheAnonymousSuiteOnlyWhenAsked)
{
    OsslParamsProvider::instance()->init(1);
    TLS_Settings settings;
    Ctx_Ptr plain(create_CTX_inst(settings));
    EXPECT_EQ(std::string::npos, cipher_names(plain.get()).find("ADH"));
    EXPECT_GT(SSL_CTX_get_security_level(plain.get()), 0) << "the system default stays";
    EXPECT_EQ(TLS1_2_VERSION, SSL_CTX_get_max_proto_version(plain.get()));

    settings.allow_anonymous = true;
    Ctx_Ptr allowed(create_CTX_inst(settings));
    std::string names = cipher_names(allowed.get());
    EXPECT_NE(std::string::npos, names.find(":ADH-AES256-SHA256")) << names;
    EXPECT_EQ(0, SSL_CTX_get_security_level(allowed.get()));

    settings.anonymous_only = true;
    Ctx_Ptr only(create_CTX_inst(settings));
    EXPECT_EQ("ADH-AES256-SHA256", cipher_names(only.get()));
}

TEST(Create_CTX_inst, ReportsUnreadableTrustAndIdentityFiles)
{
    OsslParamsProvider::instance()->init(1);
    EXPECT_EQ("Cannot read the CA file '/nonexistent/ca.pem': No such file or directory", exception_text([] {
                  TLS_Settings settings;
                  settings.ca_file = "/nonexistent/ca.pem";
                  create_CTX_inst(settings);
              }));
    Temp_Folder folder("pemtor-tlscfg-");
    const std::string no_certificate = folder.path() + "/ca.pem";
    std::ofstream(no_certificate) << "not a PEM file\n";
    EXPECT_EQ("Couldn't load the CA file '" + no_certificate + "'", exception_text([&] {
                  TLS_Settings settings;
                  settings.ca_file = no_certificate.c_str();
                  create_CTX_inst(settings);
              }));
    EXPECT_EQ("Cannot read the certificate file '/nonexistent/cert.pem': No such file or directory", exception_text([] {
                  TLS_Settings settings;
                  settings.cert_file = "/nonexistent/cert.pem";
                  create_CTX_inst(settings);
              }));
}

std::string file_text(const std::string& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct Identity_Case
{
    const char* name;
    // The texts of the certificate file and the key file; none: no such file.
    std::optional<std::string> cert;
    std::optional<std::string> key;
    bool names_key_file; // else the key is looked for in the certificate file
    const char* error;   // empty: loaded; %c the certificate file, %k the key file
    int chain = 0;       // certificates after the first, when loaded
};

class Create_CTX_Identity : public Test_PKI_Suite
{};

// The identity is taken from the files as read whole: the chain after the
// first certificate, the key from its own file or else from the certificate
// file; what holds no certificate or no matching key keeps its own message.
TEST_F(Create_CTX_Identity, LoadsTheChainAndTheKeyFromTheFilesRead)
{
    ASSERT_TRUE(pki_->ok);
    OsslParamsProvider::instance()->init(1);
    const std::string leaf = file_text(pki_->signed_cert);
    const std::string key = file_text(pki_->signed_key);
    const std::string ca = file_text(pki_->ca_cert);
    Temp_Folder keys("pemtor-tlscfg-");
    const std::string locked_path = keys.path() + "/locked.key";
    ASSERT_EQ(0, std::system(("openssl pkey -in '" + pki_->signed_key + "' -aes256 -passout pass:secret -out '" +
                              locked_path + "' >/dev/null 2>&1")
                                 .c_str()));
    const Identity_Case cases[] = {
        {"a certificate and its key", leaf, key, true, ""},
        {"a chain and its key", leaf + ca, key, true, "", 1},
        {"the key in the certificate file", key + leaf + ca, std::nullopt, false, "", 1},
        {"no certificate file", std::nullopt, key, true,
         "Cannot read the certificate file '%c': No such file or directory"},
        {"no key file", leaf, std::nullopt, true, "Cannot read the private key file '%k': No such file or directory"},
        {"a certificate file without a certificate", "not a PEM file\n", key, true,
         "Couldn't load the certificate file '%c'"},
        {"a key file without a key", leaf, "not a PEM file\n", true, "Couldn't load the private key file '%k'"},
        {"another certificate's key", leaf, file_text(pki_->first_key), true,
         "Couldn't load the private key file '%k'"},
        // Never asked for: no prompt on the terminal, no wait.
        {"a key under a passphrase", leaf, file_text(locked_path), true, "Couldn't load the private key file '%k'"},
        {"no key in the certificate file", leaf, std::nullopt, false, "Couldn't load the private key file '%c'"},
    };
    for (const Identity_Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        Temp_Folder folder("pemtor-tlscfg-");
        const std::string cert_path = folder.path() + "/cert.pem";
        const std::string key_path = folder.path() + "/key.pem";
        if (item.cert)
            std::ofstream(cert_path) << *item.cert;
        if (item.key)
            std::ofstream(key_path) << *item.key;
        TLS_Settings settings;
        settings.cert_file = cert_path.c_str();
        if (item.names_key_file)
            settings.key_file = key_path.c_str();
        std::string error = item.error;
        for (const auto& [mark, path] : {std::pair<std::string, std::string>{"%c", cert_path}, {"%k", key_path}})
            if (const size_t at = error.find(mark); at != std::string::npos)
                error.replace(at, mark.size(), path);

        Ctx_Ptr context;
        EXPECT_EQ(exception_text([&] { context.reset(create_CTX_inst(settings)); }),
                  error.empty() ? "no exception" : error);
        if (!context)
            continue;
        X509* first = SSL_CTX_get0_certificate(context.get());
        ASSERT_NE(first, nullptr);
        char subject[256];
        EXPECT_STREQ(X509_NAME_oneline(X509_get_subject_name(first), subject, sizeof subject), "/CN=qj-system");
        STACK_OF(X509)* chain = nullptr;
        ASSERT_EQ(SSL_CTX_get0_chain_certs(context.get(), &chain), 1);
        EXPECT_EQ(chain ? sk_X509_num(chain) : 0, item.chain);
        EXPECT_EQ(SSL_CTX_check_private_key(context.get()), 1);
    }
}

TEST(Load_Params, UnknownCurveAndDiffieHellmanFiles)
{
    OsslParamsProvider::instance()->init(1);
    Ctx_Ptr ctx(create_CTX_inst(TLS_Settings()));
    SSL_CTX* raw = ctx.get();
    EXPECT_EQ("OBJ_sn2nid(\"no-such-curve\") failed: unknown curve",
              exception_text([raw] { load_ecdh_params(raw, "no-such-curve"); }));
    EXPECT_EQ("EC_KEY_new_by_curve_name(\"SHA256\") failed",
              exception_text([raw] { load_ecdh_params(raw, "SHA256"); }));
    EXPECT_NO_THROW(load_ecdh_params(raw, "prime256v1"));
    EXPECT_EQ("Cannot read the DH file '/nonexistent/dh.pem': No such file or directory",
              exception_text([raw] { load_dh_params(raw, "/nonexistent/dh.pem"); }));
    // Without a path and without "cert/dh2048.key" the built-in group is used.
    EXPECT_NO_THROW(load_dh_params(raw, nullptr));

    Temp_Folder folder("pemtor-tlscfg-");
    std::string dh_file = folder.path() + "/dh.pem";
    ASSERT_EQ(0, std::system(("openssl genpkey -genparam -algorithm DH -pkeyopt group:ffdhe3072 -out '" + dh_file +
                              "' >/dev/null 2>&1")
                                 .c_str()));
    EXPECT_NO_THROW(load_dh_params(raw, dh_file.c_str()));
    std::string not_dh = folder.path() + "/not_dh.pem";
    std::ofstream(not_dh) << "not a PEM file\n";
    EXPECT_EQ("Couldn't set DH parameters", exception_text([&] { load_dh_params(raw, not_dh.c_str()); }));
}

// Restores the working folder however the test ends.
struct Working_Folder
{
    explicit Working_Folder(const std::string& path) : previous(::getcwd(nullptr, 0))
    {
        good = ::chdir(path.c_str()) == 0;
    }
    ~Working_Folder()
    {
        if (previous && ::chdir(previous) != 0)
            ADD_FAILURE() << "cannot return to " << previous;
        std::free(previous);
    }
    char* previous;
    bool good = false;
};

// The named DH file and the usual one in the working folder are read as
// settings files are: a pipe is never waited on, and what stands but cannot
// be read is told instead of being passed over for the built-in group.
TEST(Load_Params, ADiffieHellmanFileThatCannotBeReadIsToldWithoutAWait)
{
    OsslParamsProvider::instance()->init(1);
    Ctx_Ptr ctx(create_CTX_inst(TLS_Settings()));
    SSL_CTX* raw = ctx.get();
    Temp_Folder folder("pemtor-tlscfg-");
    ASSERT_EQ(::mkdir((folder.path() + "/cert").c_str(), 0700), 0);
    const std::string usual = folder.path() + "/cert/dh2048.key";
    ASSERT_EQ(::mkfifo(usual.c_str(), 0600), 0);
    const std::string named = folder.path() + "/dh.pem";
    ASSERT_EQ(::mkfifo(named.c_str(), 0600), 0);
    const std::string fifo = "Not a regular file: a named pipe (FIFO)";

    std::string text;
    EXPECT_TRUE(ends_without_a_pipe_writer({named}, [&] {
        text = exception_text([&] { load_dh_params(raw, named.c_str()); });
    })) << "waited on the pipe";
    EXPECT_EQ(text, "Cannot read the DH file '" + named + "': " + fifo);

    Working_Folder work(folder.path());
    ASSERT_TRUE(work.good);
    EXPECT_TRUE(ends_without_a_pipe_writer({usual}, [&] {
        text = exception_text([&] { load_dh_params(raw, nullptr); });
    })) << "waited on the pipe";
    EXPECT_EQ(text, "Cannot read the DH file '" + usual + "': " + fifo);
}

void parse(ESL_INI_File& config, const std::string& text)
{
    config.load(text.data(), text.size(), ESL_INI_File::LEADING_KEYS_WITHOUT_HEADERS);
}

TEST(TLS_Settings, ReadsTheNetSectionOfConfigIni)
{
    Temp_Folder folder("pemtor-tlscfg-");
    ESL_INI_File config;
    parse(config, "[Other]\nTLSCAFile=/wrong\n[Net]\nQJNTimeQuantum=5\nTLSCAFile = /etc/qj/ca.pem \n"
                  "TLSAllowAnonymous= 1\nTLSCertFile=/etc/qj/peer.pem\nTLSKeyFile=/etc/qj/peer.key\n");
    TLS_Settings settings;
    settings.settings_folder = folder.path().c_str();
    settings.load_config(config);
    EXPECT_STREQ("/etc/qj/ca.pem", settings.ca_file.c_str());
    EXPECT_STREQ("/etc/qj/peer.pem", settings.cert_file.c_str());
    EXPECT_STREQ("/etc/qj/peer.key", settings.key_file.c_str());
    EXPECT_TRUE(settings.allow_anonymous);

    // Anything but "1" leaves the suite off; no config.ini changes nothing.
    parse(config, "[Net]\nTLSAllowAnonymous=yes\n");
    settings.load_config(config);
    EXPECT_FALSE(settings.allow_anonymous);
    settings.load_config(ESL_INI_File());
    EXPECT_STREQ("/etc/qj/ca.pem", settings.ca_file.c_str());
}

// One of the files the start reads, in the test's folder.
struct Start_File
{
    const char* what;
    const char* name;
    bool optional; // nothing there means its defaults
};

struct Start_Fault
{
    const char* name;
    // Puts it at path in place of the usual file; folder is the test's own.
    void (*make)(const std::string& folder, const std::string& path);
    const char* reason; // empty: the start goes on; %s: the folder
    bool needs_permissions = false;
};

void make_sized(const std::string& path, off_t size)
{
    std::ofstream(path).put('x');
    ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

class TLS_Start : public Test_PKI_Suite
{
protected:
    // The usual files: config.ini naming the CA file, a certificate and its
    // key, and a pin.
    void make_usual_files(const std::string& folder) const
    {
        ASSERT_EQ(::mkdir((folder + "/pins").c_str(), 0700), 0);
        std::ofstream(folder + "/config.ini") << "[Net]\nTLSCAFile=" << folder << "/ca.pem\nTLSCertFile=" << folder
                                              << "/cert.pem\nTLSKeyFile=" << folder << "/key.pem\n";
        std::ofstream(folder + "/ca.pem") << std::ifstream(pki_->ca_cert).rdbuf();
        std::ofstream(folder + "/cert.pem") << std::ifstream(pki_->signed_cert).rdbuf();
        std::ofstream(folder + "/key.pem") << std::ifstream(pki_->signed_key).rdbuf();
        std::ofstream(folder + "/pins/tls_pins") << "127.0.0.1:7505 SHA256:aa\n";
    }

    // What the program's start does with them: config.ini read once, the
    // pins checked, the CA file and the identity loaded into the TLS context.
    static void start(const std::string& folder, TLS_Settings& settings)
    {
        ESL_INI_File config;
        config.load_settings((folder + "/config.ini").c_str(), "the settings file",
                             ESL_INI_File::LEADING_KEYS_WITHOUT_HEADERS);
        settings.settings_folder = (folder + "/pins").c_str();
        settings.load_config(config);
        Ctx_Ptr context(create_CTX_inst(settings));
    }
};

// A settings file, the CA file or the pins that cannot be read would be
// taken for none, and the viewer would then pin the first certificate it
// sees in place of checking it; one that never ends, the certificate or key
// file too, would hang it before any window. Each such file stops the start without a wait, naming the file and
// the reason. Only a config.ini or pins with nothing at all at their path
// mean the defaults.
TEST_F(TLS_Start, AFileThatStandsButCannotBeReadStopsTheStart)
{
    ASSERT_TRUE(pki_->ok);
    OsslParamsProvider::instance()->init(1);
    const Start_File files[] = {
        {"the settings file", "config.ini", true},       {"the CA file", "ca.pem", false},
        {"the certificate file", "cert.pem", false},     {"the private key file", "key.pem", false},
        {"the certificate pins", "pins/tls_pins", true},
    };
    const Start_Fault faults[] = {
        {"the usual file", [](const std::string&, const std::string&) {}, ""},
        {"nothing there", [](const std::string&, const std::string& p) { ::unlink(p.c_str()); },
         "No such file or directory"},
        {"a folder",
         [](const std::string&, const std::string& p) {
             ::unlink(p.c_str());
             ::mkdir(p.c_str(), 0700);
         },
         "Is a directory"},
        {"a named pipe",
         [](const std::string&, const std::string& p) {
             ::unlink(p.c_str());
             ::mkfifo(p.c_str(), 0600);
         },
         "Not a regular file: a named pipe (FIFO)"},
        {"a link to nothing",
         [](const std::string& f, const std::string& p) {
             ::unlink(p.c_str());
             ::symlink((f + "/gone").c_str(), p.c_str());
         },
         "A symbolic link to '%s/gone', which does not exist"},
        {"1 GiB, sparse", [](const std::string&, const std::string& p) { make_sized(p, off_t{1} << 30); },
         "Larger than 1 MiB, the most a settings file may hold"},
        {"not readable", [](const std::string&, const std::string& p) { ::chmod(p.c_str(), 0); }, "Permission denied",
         true},
    };
    for (const Start_File& file : files)
    {
        for (const Start_Fault& fault : faults)
        {
            SCOPED_TRACE(std::string(file.name) + ": " + fault.name);
            if (fault.needs_permissions && geteuid() == 0)
                continue; // the superuser reads any file whatever its mode
            Temp_Folder folder("pemtor-tlscfg-");
            make_usual_files(folder.path());
            const std::string path = folder.path() + "/" + file.name;
            fault.make(folder.path(), path);
            std::string reason = fault.reason;
            if (const size_t at = reason.find("%s"); at != std::string::npos)
                reason.replace(at, 2, folder.path());
            const bool goes_on = reason.empty() || (file.optional && std::string(fault.name) == "nothing there");

            TLS_Settings settings;
            std::string text;
            EXPECT_TRUE(ends_without_a_pipe_writer({path}, [&] {
                text = exception_text([&] { start(folder.path(), settings); });
            })) << "waited on the pipe";

            if (goes_on)
                EXPECT_EQ(text, "no exception");
            else
                EXPECT_EQ(text, "Cannot read " + std::string(file.what) + " '" + path + "': " + reason);
        }
    }
}

TEST(TLS_Settings, DefaultFolderIsUnderHome)
{
    TLS_Settings settings;
    std::string expected = std::string(getenv("HOME") ? getenv("HOME") : ".") + "/.Yorvel/QJ Settings";
    EXPECT_EQ(expected, settings.settings_folder.c_str());
}

// The first certificate seen for an address is the one trusted: a later
// store leaves it and says which pin stands.
TEST(TLS_Pin_Store, StoresTheFirstPinOfEachAddressPrivately)
{
    Temp_Folder folder("pemtor-tlscfg-");
    std::string pins_folder = folder.path() + "/QJ Settings/deeper";
    TLS_Pin_Store store(pins_folder.c_str());
    ESL_String fingerprint;
    ESL_String problem;
    ESL_String pinned;
    ESL_String error;
    EXPECT_EQ(TLS_Pin_Store::Lookup::none, store.lookup("10.0.0.1:7505", fingerprint, problem));
    ASSERT_TRUE(store.store("10.0.0.1:7505", "SHA256:aa", pinned, error)) << error.c_str();
    EXPECT_STREQ("SHA256:aa", pinned.c_str());
    ASSERT_TRUE(store.store("[::1]:7505", "SHA256:bb", pinned, error));
    ASSERT_TRUE(store.store("10.0.0.1:7505", "SHA256:cc", pinned, error));
    EXPECT_STREQ("SHA256:aa", pinned.c_str());
    EXPECT_EQ(TLS_Pin_Store::Lookup::found, store.lookup("10.0.0.1:7505", fingerprint, problem));
    EXPECT_STREQ("SHA256:aa", fingerprint.c_str());
    EXPECT_EQ(TLS_Pin_Store::Lookup::found, store.lookup("[::1]:7505", fingerprint, problem));
    EXPECT_STREQ("SHA256:bb", fingerprint.c_str());
    EXPECT_EQ(0700u, mode_of(folder.path() + "/QJ Settings"));
    EXPECT_EQ(0700u, mode_of(pins_folder));
    EXPECT_EQ(0600u, mode_of(store.path().c_str()));
}

TEST(TLS_Pin_Store, SkipsMalformedLinesAndReportsAnUnwritableFolder)
{
    Temp_Folder folder("pemtor-tlscfg-");
    std::ofstream(folder.path() + "/tls_pins") << "garbage\n\n 1.2.3.4:1 x\n1.2.3.4:7505 SHA256:dd\nx y z\n";
    TLS_Pin_Store store(folder.path().c_str());
    ESL_String fingerprint;
    ESL_String problem;
    EXPECT_EQ(TLS_Pin_Store::Lookup::found, store.lookup("1.2.3.4:7505", fingerprint, problem));
    EXPECT_STREQ("SHA256:dd", fingerprint.c_str());
    EXPECT_EQ(TLS_Pin_Store::Lookup::none, store.lookup("x", fingerprint, problem));

    std::ofstream(folder.path() + "/file") << "a file where a folder should be\n";
    TLS_Pin_Store blocked((folder.path() + "/file/pins").c_str());
    ESL_String pinned;
    ESL_String error;
    EXPECT_FALSE(blocked.store("1.2.3.4:7505", "SHA256:ee", pinned, error));
    EXPECT_EQ("the pin folder '" + folder.path() + "/file/pins' cannot be created: '" + folder.path() +
                  "/file' is not a folder",
              error.c_str());
}

// Two viewers started at once in a new home pin their first certificates at
// the same moment, each making the folders and the file: both pins are kept.
// Processes, not threads: what was lost was what one process could not know
// of the other.
TEST(TLS_Pin_Store, PinsStoredAtOnceByTwoProcessesAreBothKept)
{
    constexpr int rounds = 25;
    constexpr int writers = 2;
    constexpr int exit_bound_ms = 60000;
    const char* const addresses[writers] = {"10.0.0.1:7505", "10.0.0.2:7505"};
    const char* const fingerprints[writers] = {"SHA256:aa", "SHA256:bb"};
    Temp_Folder folder("pemtor-tlscfg-");
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string pins_folder = folder.path() + "/home" + std::to_string(round) + "/QJ Settings";
        int start[2];
        ASSERT_EQ(0, ::pipe(start));
        Owned_Child children[writers];
        for (int i = 0; i < writers; ++i)
        {
            children[i] = Owned_Child(::fork());
            if (children[i].pid() == 0)
            {
                ::close(start[1]);
                char ignored;
                // Ends when the parent closes its end: every writer starts then.
                while (::read(start[0], &ignored, 1) < 0 && errno == EINTR)
                    ;
                ESL_String pinned;
                ESL_String error;
                const bool stored =
                    TLS_Pin_Store(pins_folder.c_str()).store(addresses[i], fingerprints[i], pinned, error);
                if (!stored)
                    std::fprintf(stderr, "pin %s: %s\n", addresses[i], error.c_str());
                ::_exit(stored ? 0 : 1);
            }
            ASSERT_GT(children[i].pid(), 0);
        }
        ::close(start[0]);
        ::close(start[1]);
        for (int i = 0; i < writers; ++i)
            EXPECT_EQ(0, wait_for_exit(children[i].release(), exit_bound_ms)) << addresses[i];
        TLS_Pin_Store store(pins_folder.c_str());
        for (int i = 0; i < writers; ++i)
        {
            ESL_String fingerprint;
            ESL_String problem;
            EXPECT_EQ(TLS_Pin_Store::Lookup::found, store.lookup(addresses[i], fingerprint, problem)) << addresses[i];
            EXPECT_STREQ(fingerprints[i], fingerprint.c_str());
        }
        EXPECT_EQ(0600u, mode_of(store.path().c_str()));
        if (::testing::Test::HasFailure())
            break;
    }
}

// Pins that are there but cannot be read are not written over with the one
// new pin.
TEST(TLS_Pin_Store, PinsThatCannotBeReadAreNotWrittenOver)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads any file whatever its mode";
    Temp_Folder folder("pemtor-tlscfg-");
    TLS_Pin_Store store(folder.path().c_str());
    ESL_String pinned;
    ESL_String error;
    ASSERT_TRUE(store.store("10.0.0.1:7505", "SHA256:aa", pinned, error)) << error.c_str();
    ASSERT_EQ(0, ::chmod(store.path().c_str(), 0));
    EXPECT_FALSE(store.store("10.0.0.2:7505", "SHA256:bb", pinned, error));
    EXPECT_EQ("cannot read '" + std::string(store.path().c_str()) + "': Permission denied", error.c_str());
    ASSERT_EQ(0, ::chmod(store.path().c_str(), 0600));
    ESL_String fingerprint;
    ESL_String problem;
    EXPECT_EQ(TLS_Pin_Store::Lookup::found, store.lookup("10.0.0.1:7505", fingerprint, problem));
    EXPECT_EQ(TLS_Pin_Store::Lookup::none, store.lookup("10.0.0.2:7505", fingerprint, problem));
}

// Whoever could write to the folder could pin a certificate of theirs, or
// remove one: its pins are neither trusted nor added to, and the file's
// absence there says nothing either. Only no folder at all, or a private one
// without the file, means no pins.
TEST(TLS_Pin_Store, APinFolderOthersCouldUseIsRefused)
{
    Temp_Folder folder("pemtor-tlscfg-");
    const std::string open_folder = folder.path() + "/open";
    const std::string link = folder.path() + "/link";
    ASSERT_EQ(0, ::mkdir(open_folder.c_str(), 0700));
    ASSERT_EQ(0, ::chmod(open_folder.c_str(), 0770));
    ASSERT_EQ(0, ::symlink(folder.path().c_str(), link.c_str()));
    const struct
    {
        const std::string& folder;
        const char* reason;
    } cases[] = {
        {open_folder, "is open to group or others (mode 0770)"},
        {link, "is a symbolic link"},
    };
    for (const auto& c : cases)
    {
        for (const bool with_file : {true, false})
        {
            SCOPED_TRACE(c.folder + (with_file ? " with the pins" : " without the pins"));
            const std::string pins = c.folder + "/tls_pins";
            if (with_file)
                std::ofstream(pins) << "1.2.3.4:7505 SHA256:dd\n";
            else
                ::unlink(pins.c_str());
            TLS_Pin_Store store(c.folder.c_str());
            ESL_String fingerprint;
            ESL_String problem;
            EXPECT_EQ(TLS_Pin_Store::Lookup::unreadable, store.lookup("1.2.3.4:7505", fingerprint, problem));
            EXPECT_EQ("the pin folder '" + c.folder + "' " + c.reason, problem.c_str());
            ESL_String pinned;
            ESL_String error;
            EXPECT_FALSE(store.store("1.2.3.4:7505", "SHA256:ee", pinned, error));
            EXPECT_EQ("the pin folder '" + c.folder + "' " + c.reason, error.c_str());
        }
    }
    for (const std::string& place : {folder.path(), folder.path() + "/never made/QJ Settings"})
    {
        SCOPED_TRACE(place);
        ESL_String fingerprint;
        ESL_String problem;
        EXPECT_EQ(TLS_Pin_Store::Lookup::none,
                  TLS_Pin_Store(place.c_str()).lookup("1.2.3.4:7505", fingerprint, problem))
            << problem.c_str();
    }
}

// A missing pin folder means no pins only where no one else could have moved
// it away: each folder above is ours or root's and writable by neither group
// nor others, unless sticky; folders above that are missing too are skipped.
TEST(TLS_Pin_Store, AMissingPinFolderMeansNoPinsOnlyUnderFoldersOthersCannotWrite)
{
    Temp_Folder folder("pemtor-tlscfg-");
    const struct
    {
        mode_t above;
        const char* reason; // empty: no pins
    } cases[] = {
        {0777, "which group or others may write to (mode 0777)"},
        {0770, "which group or others may write to (mode 0770)"},
        {01777, ""},
        {0755, ""},
        {0700, ""},
    };
    for (const auto& c : cases)
    {
        const std::string home = folder.path() + "/home-" + std::to_string(c.above);
        SCOPED_TRACE(home);
        ASSERT_EQ(0, ::mkdir(home.c_str(), 0700));
        ASSERT_EQ(0, ::chmod(home.c_str(), c.above));
        for (const std::string& pins_folder : {home + "/QJ Settings", home + "/.Yorvel/QJ Settings"})
        {
            ESL_String fingerprint;
            ESL_String problem;
            const TLS_Pin_Store::Lookup found =
                TLS_Pin_Store(pins_folder.c_str()).lookup("1.2.3.4:7505", fingerprint, problem);
            if (*c.reason == '\0')
            {
                EXPECT_EQ(TLS_Pin_Store::Lookup::none, found) << problem.c_str();
                continue;
            }
            EXPECT_EQ(TLS_Pin_Store::Lookup::unreadable, found);
            EXPECT_EQ("the pin folder '" + pins_folder + "' lies in '" + home + "', " + c.reason, problem.c_str());
        }
    }

    // A home that is a link whose target was moved away: the folders above
    // where the pins were cannot be checked, so their absence proves nothing.
    const std::string linked = folder.path() + "/linked-home";
    ASSERT_EQ(0, ::symlink((folder.path() + "/moved-away").c_str(), linked.c_str()));
    const std::string pins_folder = linked + "/.Yorvel/QJ Settings";
    ESL_String fingerprint;
    ESL_String problem;
    EXPECT_EQ(TLS_Pin_Store::Lookup::unreadable,
              TLS_Pin_Store(pins_folder.c_str()).lookup("1.2.3.4:7505", fingerprint, problem));
    EXPECT_EQ("the pin folder '" + pins_folder + "' lies in '" + linked + "', a symbolic link that leads nowhere",
              problem.c_str());
}

// ".Yorvel" is a link into a sticky folder. Once the user's folder there has
// gone, another user may put a link of theirs in its place, leading to an
// empty folder: the pins' absence there proves nothing, so every peer is
// refused, as long as the link stands.
TEST(TLS_Pin_Store, ALinkOfAnotherUserFollowedFromALinkRefusesEveryPeer)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a second user: only root can give a link away";
    Temp_Folder folder("pemtor-tlscfg-");
    const std::string shared = folder.path() + "/shared";
    const std::string home = folder.path() + "/home";
    const std::string pins_folder = home + "/.Yorvel/QJ Settings";
    for (const auto& [path, mode] : {std::pair{shared, 01777}, {home, 0700}, {shared + "/u", 0700}})
    {
        ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
        ASSERT_EQ(0, ::chmod(path.c_str(), mode));
    }
    ASSERT_EQ(0, ::symlink((shared + "/u").c_str(), (home + "/.Yorvel").c_str()));
    ESL_String pinned;
    ESL_String error;
    ASSERT_TRUE(TLS_Pin_Store(pins_folder.c_str()).store("1.2.3.4:7505", "SHA256:dd", pinned, error)) << error.c_str();
    ESL_String fingerprint;
    ESL_String problem;
    ASSERT_EQ(TLS_Pin_Store::Lookup::found,
              TLS_Pin_Store(pins_folder.c_str()).lookup("1.2.3.4:7505", fingerprint, problem));

    ASSERT_EQ(0, ::rename((shared + "/u").c_str(), (folder.path() + "/gone").c_str()));
    ASSERT_EQ(0, ::mkdir((shared + "/empty").c_str(), 0700));
    ASSERT_EQ(0, ::symlink((shared + "/empty").c_str(), (shared + "/u").c_str()));
    ASSERT_EQ(0, ::lchown((shared + "/u").c_str(), 65534, gid_t(-1)));
    EXPECT_EQ(TLS_Pin_Store::Lookup::unreadable,
              TLS_Pin_Store(pins_folder.c_str()).lookup("1.2.3.4:7505", fingerprint, problem));
    EXPECT_EQ("the pin folder '" + pins_folder + "' lies in '" + shared +
                  "/u', a symbolic link of another user (uid "
                  "65534)",
              problem.c_str());
    EXPECT_FALSE(TLS_Pin_Store(pins_folder.c_str()).store("1.2.3.4:7505", "SHA256:ee", pinned, error));
}

// Valid pins of exactly size bytes, the first for "host0:7505".
std::string pins_of_size(size_t size)
{
    const std::string fingerprint = " SHA256:" + std::string(64, 'a') + "\n";
    std::string text;
    for (int i = 0;; ++i)
    {
        const std::string line = "host" + std::to_string(i) + ":7505" + fingerprint;
        if (size - text.size() < 2 * line.size())
            break;
        text += line;
    }
    const std::string last = "last:7505 SHA256:";
    return text + last + std::string(size - text.size() - last.size() - 1, 'b') + "\n";
}

// The reader refuses pins past its bound, and every pin with them: a new pin
// that would take the file past it is refused, and the file stays as it was.
TEST(TLS_Pin_Store, APinThatWouldOutgrowTheReaderIsRefusedAndThePinsStay)
{
    const char* const address = "10.0.0.9:7505";
    const std::string fingerprint = "SHA256:" + std::string(64, 'c');
    const size_t line = std::strlen(address) + 1 + fingerprint.size() + 1;
    const size_t bound = ESL_Settings_File::max_bytes;
    const struct
    {
        const char* name;
        size_t before;
        bool stored;
    } cases[] = {
        {"room for the pin exactly", bound - line, true},
        {"one byte short", bound - line + 1, false},
        {"at the bound", bound, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Temp_Folder folder("pemtor-tlscfg-");
        TLS_Pin_Store store(folder.path().c_str());
        const std::string before = pins_of_size(c.before);
        ASSERT_EQ(c.before, before.size());
        std::ofstream(store.path().c_str()) << before;
        ESL_String pinned;
        ESL_String error;
        EXPECT_EQ(c.stored, store.store(address, fingerprint.c_str(), pinned, error)) << error.c_str();
        std::string after;
        {
            std::ifstream in(store.path().c_str());
            after.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        ESL_String found;
        ESL_String problem;
        EXPECT_EQ(TLS_Pin_Store::Lookup::found, store.lookup("host0:7505", found, problem)) << problem.c_str();
        if (c.stored)
        {
            EXPECT_EQ(bound, after.size());
            EXPECT_EQ(TLS_Pin_Store::Lookup::found, store.lookup(address, found, problem)) << problem.c_str();
            EXPECT_EQ(fingerprint, found.c_str());
        }
        else
        {
            EXPECT_EQ("the certificate pins '" + std::string(store.path().c_str()) + "' would grow to " +
                          std::to_string(c.before + line) + " bytes, past the 1048576 bytes a settings file may hold",
                      error.c_str());
            EXPECT_TRUE(after == before) << "the file is left as it was";
            EXPECT_EQ(TLS_Pin_Store::Lookup::none, store.lookup(address, found, problem)) << problem.c_str();
        }
    }
}

TEST(Ssl_Message_Tracer, DescribesRecords)
{
    struct Case
    {
        int write_p, version, content_type;
        std::string bytes;
        const char* text;
    } cases[] = {
        {1, TLS1_2_VERSION, SSL3_RT_HANDSHAKE, std::string("\x01\x00\x00\x10", 4),
         ">>> TLS 1.2 Handshake [length 0004], ClientHello"},
        {0, TLS1_VERSION, SSL3_RT_ALERT, std::string("\x02\x28", 2),
         "<<< TLS 1.0 Alert [length 0002], fatal handshake_failure"},
        {0, TLS1_2_VERSION, SSL3_RT_ALERT, std::string("\x01\x00", 2),
         "<<< TLS 1.2 Alert [length 0002], warning close_notify"},
        {1, TLS1_2_VERSION, SSL3_RT_CHANGE_CIPHER_SPEC, std::string("\x01", 1),
         ">>> TLS 1.2 ChangeCipherSpec [length 0001]"},
        {1, TLS1_2_VERSION, SSL3_RT_HANDSHAKE, std::string("\x63", 1), ">>> TLS 1.2 Handshake [length 0001]???"},
        {1, TLS1_3_VERSION, SSL3_RT_HANDSHAKE, std::string("\x01", 1), ">>> ??? [length 0001]"},
    };
    for (const Case& c : cases)
    {
        char text[256];
        ssl_describe_message(c.write_p, c.version, c.content_type,
                             reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), text,
                             sizeof(text));
        EXPECT_STREQ(c.text, text);
    }
}

} // namespace
