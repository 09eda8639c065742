/*
 * Pins down how channel addresses are taken apart, with tables of inputs and expected pieces. An
 * address is a row of hops parted by semicolons, and a hop may be a name and a value parted by a
 * colon. Further tests cover the buffering rule in front, decimal parsing with a limit, and the
 * application type names.
 */
#include <gtest/gtest.h>
#include <string>

#include "qjnet/channels/qjn_channel_address.h"
#include "qjnet/server/qjn_own_app.h"

namespace {

// Copies into a std::string so that EXPECT_EQ compares the characters, not the pointers.
std::string text(const ESL_String& s)
{
    return s.c_str();
}

TEST(QJN_Channel_Address, HopHelpers)
{
    // A hop ends at the first semicolon and its name at the first colon, so "reverse:channel:12;"
    // has the value "channel:12". Without a colon both name and value are empty.
    struct Case
    {
        const char* input;
        const char* first;
        const char* rest;
        const char* name;
        const char* value;
    } cases[] = {
        {"app:AT_VRM;x", "app:AT_VRM", "x", "app", "AT_VRM"},
        {"qj:0;app:AT_CLIENT_GATE", "qj:0", "app:AT_CLIENT_GATE", "qj", "0"},
        {"no-buffer", "no-buffer", "", "", ""},
        {"reverse:channel:12;", "reverse:channel:12", "", "reverse", "channel:12"},
        {"a;b;c", "a", "b;c", "", ""},
        {"", "", "", "", ""},
        {":v", ":v", "", "", "v"},
    };
    for (const Case& c : cases)
    {
        const ESL_String input(c.input);
        EXPECT_EQ(c.first, text(QJN_channel_address::first_hop(input))) << c.input;
        EXPECT_EQ(c.rest, text(QJN_channel_address::rest_hops(input))) << c.input;
        EXPECT_EQ(c.name, text(QJN_channel_address::hop_name(input))) << c.input;
        EXPECT_EQ(c.value, text(QJN_channel_address::hop_value(input))) << c.input;
    }
}

TEST(QJN_Channel_Address, BufferingRuleComesOffTheFront)
{
    // A rule is removed only when the first hop matches exactly: "Buffer" with a capital stays in
    // the route and the rule is undefined.
    struct Case
    {
        const char* address;
        QJN_out_buffering_rule rule;
        const char* route;
    } cases[] = {
        {"no-buffer;qj:0;port:3306", QJN_OBR_NO_BUFFER, "qj:0;port:3306"},
        {"buffer;qj:0;app:AT_CLIENT_GATE", QJN_OBR_BUFFER, "qj:0;app:AT_CLIENT_GATE"},
        {"buffer_or_disconnect;qj:0;app:AT_VRM", QJN_OBR_BUFFER_OR_DISCONNECT, "qj:0;app:AT_VRM"},
        {"qj:0;app:AT_FILE_MANAGER", QJN_OBR_UNDEFINED, "qj:0;app:AT_FILE_MANAGER"},
        {"Buffer;qj:0", QJN_OBR_UNDEFINED, "Buffer;qj:0"},
    };
    for (const Case& c : cases)
    {
        ESL_String route;
        EXPECT_EQ(c.rule, QJN_channel_address::split_rule(ESL_String(c.address), route)) << c.address;
        EXPECT_EQ(c.route, text(route)) << c.address;
    }
    EXPECT_STREQ("undefined", qjn_buffering_rule_name(0));
    EXPECT_STREQ("buffer_or_disconnect", qjn_buffering_rule_name(3));
    // A number without a rule also gets a name instead of a null pointer.
    EXPECT_STREQ("undefined", qjn_buffering_rule_name(9));
}

TEST(QJN_Channel_Address, DecimalNumbers)
{
    unsigned long value = 0;
    EXPECT_TRUE(QJN_channel_address::parse_decimal(ESL_String("3306"), 65535, value));
    EXPECT_EQ(3306u, value);
    EXPECT_TRUE(QJN_channel_address::parse_decimal(ESL_String("65535"), 65535, value));
    // The limit itself passes and 65536 does not. Signs, blanks and trailing letters are refused,
    // and so is a number too large for a 64-bit unsigned long.
    for (const char* bad : {"", "65536", "-1", "+5", "12a", " 1", "99999999999999999999999"})
        EXPECT_FALSE(QJN_channel_address::parse_decimal(ESL_String(bad), 65535, value)) << bad;
}

TEST(QJN_Own_App, NamesThisProgramsType)
{
    EXPECT_STREQ("AT_QUIB", qjn_own_app_type_name());
    EXPECT_EQ(36, qjn_own_app_type());
    // Parsing the own name must give the own type, 36; an unknown name gives -1.
    EXPECT_EQ(36, qjn_parse_app_type("AT_QUIB"));
    EXPECT_EQ(-1, qjn_parse_app_type("AT_NOSUCH"));
    EXPECT_EQ(73, qjn_port_app_type());
}

} // namespace
