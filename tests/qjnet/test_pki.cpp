/*
 * Makes the certificates by running the openssl tool through the shell, one command after another.
 * The constructor creates the folder, sets the paths and runs the commands in one && chain, so ok
 * becomes true only when the last of them has succeeded; the destructor removes the folder. The CA
 * has to come first, because the signed certificates are made with its ca.pem and ca.key.
 */
#include "test_pki.h"
#include "common/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

bool run(const std::string& command)
{
    // The output is thrown away, so a command that fails shows only as false here.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string self_signed(const std::string& folder, const std::string& name, const std::string& subject)
{
    return "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj /CN=" + subject +
           " -keyout '" + folder + "/" + name + ".key' -out '" + folder + "/" + name + ".pem'";
}

// A key and a certificate signed by the test CA, with the alternative names given.
bool signed_by_ca(const std::string& folder, const std::string& name, const std::string& alt_names)
{
    const std::string base = folder + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the names are on disk
    // before openssl reads them through -extfile.
    std::ofstream(base + ".ext") << "subjectAltName=" << alt_names << "\n";
    return run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=qj-system -keyout '" + base +
               ".key' -out '" + base + ".csr'") &&
           run("openssl x509 -req -days 2 -in '" + base + ".csr' -CA '" + folder + "/ca.pem' -CAkey '" + folder +
               "/ca.key' -CAcreateserial -extfile '" + base + ".ext' -out '" + base + ".pem'");
}

} // namespace

Test_PKI::Test_PKI()
{
    // mkdtemp replaces the six X in place. When it fails, folder stays empty, which tells the
    // destructor that there is nothing to remove.
    std::string pattern = temporary_root() + "/pemtor-tls-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return;
    folder = pattern;
    ca_cert = folder + "/ca.pem";
    signed_cert = folder + "/signed.pem";
    signed_key = folder + "/signed.key";
    other_name_cert = folder + "/other.pem";
    other_name_key = folder + "/other.key";
    first_cert = folder + "/first.pem";
    first_key = folder + "/first.key";
    second_cert = folder + "/second.pem";
    second_key = folder + "/second.key";
    ok = run(self_signed(folder, "ca", "Pemtor-Test-CA")) && run(self_signed(folder, "first", "qj-system")) &&
         run(self_signed(folder, "second", "qj-system")) &&
         signed_by_ca(folder, "signed", "IP:127.0.0.1,DNS:qj.test") && signed_by_ca(folder, "other", "DNS:other.test");
}

Test_PKI::~Test_PKI()
{
    if (!folder.empty())
        run("rm -rf '" + folder + "'");
}
