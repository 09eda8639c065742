/*
 * Checks the command line parser of the peer: its defaults, a run that sets many options at once,
 * and inputs it must refuse with a message. Both tests go through one helper that builds the
 * argument array as main would receive it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testpeer_options.h"

namespace {

bool parse(std::vector<const char*> arguments, Testpeer_Options* options, std::string* error)
{
    // The vector is a copy, so the caller's list stays as it was. The program name takes index 0
    // and counts towards the size; no null pointer follows the last argument, so the count alone
    // marks the end.
    arguments.insert(arguments.begin(), "pemtor-testpeer");
    return Testpeer_Options::parse(static_cast<int>(arguments.size()), arguments.data(), options, error);
}

TEST(Testpeer_Options, DefaultsAndEveryOption)
{
    Testpeer_Options options;
    std::string error;
    ASSERT_TRUE(parse({}, &options, &error));
    EXPECT_EQ(options.tunnel_port, 7505);
    EXPECT_EQ(options.version_port, 7100);
    EXPECT_FALSE(options.anonymous);
    EXPECT_EQ(options.version_connections, 64);
    EXPECT_EQ(options.version_idle_timeout_ms, 10000);
    EXPECT_EQ(options.version_request_timeout_ms, 10000);

    // Parses into the same object as before. The values differ from the defaults checked above, so
    // an option that was ignored would show, and the two time-outs differ from each other, so a
    // mix-up would too.
    ASSERT_TRUE(parse({"--listen",
                       "::1",
                       "--tunnel-port",
                       "0",
                       "--version-port",
                       "7101",
                       "--data",
                       "/d",
                       "--mysql-socket",
                       "/s",
                       "--mysql-port",
                       "3307",
                       "--anonymous",
                       "--block-size",
                       "1000",
                       "--cert",
                       "/c.pem",
                       "--key",
                       "/c.key",
                       "--version-connections",
                       "8",
                       "--version-idle-timeout",
                       "250",
                       "--version-request-timeout",
                       "300"},
                      &options, &error))
        << error;
    EXPECT_EQ(options.listen_address, "::1");
    // Zero is accepted as a tunnel port, while the block size and the version limits refuse it
    // below.
    EXPECT_EQ(options.tunnel_port, 0);
    EXPECT_EQ(options.version_port, 7101);
    EXPECT_EQ(options.data_folder, "/d");
    EXPECT_EQ(options.mysql_socket, "/s");
    EXPECT_EQ(options.mysql_port, 3307);
    EXPECT_TRUE(options.anonymous);
    EXPECT_EQ(options.block_size, 1000);
    EXPECT_EQ(options.cert_file, "/c.pem");
    EXPECT_EQ(options.key_file, "/c.key");
    EXPECT_EQ(options.version_connections, 8);
    EXPECT_EQ(options.version_idle_timeout_ms, 250);
    EXPECT_EQ(options.version_request_timeout_ms, 300);
}

TEST(Testpeer_Options, RefusesBadInput)
{
    // Covers a missing value, a port one above the 16-bit maximum of 65535, digits followed by a
    // letter, zero, a negative number and an unknown option.
    const std::vector<std::vector<const char*>> cases = {
        {"--tunnel-port"},
        {"--tunnel-port", "65536"},
        {"--version-port", "12x"},
        {"--block-size", "0"},
        {"--mysql-port", "-1"},
        {"--frobnicate"},
        {"--version-connections", "0"},
        {"--version-idle-timeout", "0"},
        {"--version-idle-timeout"},
        {"--version-request-timeout", "0"},
        {"--version-request-timeout"},
    };
    for (const auto& arguments : cases)
    {
        // Fresh for each case, so that a message left by an earlier one can't satisfy the check
        // for an error text.
        Testpeer_Options options;
        std::string error;
        EXPECT_FALSE(parse(arguments, &options, &error)) << arguments[0];
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
