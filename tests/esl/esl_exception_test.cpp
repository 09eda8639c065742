// The exception tree: messages survive being caught by a base class, by value.
#include <gtest/gtest.h>

#include <cstring>

#include "esl/esl_exception.h"

// Each catch takes its object by value, so the thrown error is cut down to the class named there.
// The word must therefore be held by ESL_Exception itself, the place by XRPC_Error, and just the
// status may live in XRPC_Selector_Error.
TEST(ESL_Exception_Test, a_selector_error_caught_as_base_keeps_its_word)
{
    static const char where[] = "XRPC_TCP_Client_Connection::call";
    try
    {
        throw XRPC_Selector_Error(where, -3);
    }
    catch (ESL_Exception e)
    {
        EXPECT_STREQ(e.message(), "selector_error");
    }

    try
    {
        throw XRPC_Selector_Error(where, -3);
    }
    catch (XRPC_Error e)
    {
        // EXPECT_EQ on C strings compares addresses, so where() must return the very pointer that
        // was passed in.
        EXPECT_EQ(e.where(), where);
    }

    try
    {
        throw XRPC_Selector_Error(where, -3);
    }
    catch (XRPC_Selector_Error e)
    {
        EXPECT_EQ(e.status(), -3);
    }
}

TEST(ESL_Exception_Test, each_rpc_error_kind_carries_its_fixed_word)
{
    const char* where = "somewhere";
    const struct
    {
        // Held by value as the base, so each derived error is sliced while the table is built. A
        // word supplied by an override in the derived class would be lost here.
        XRPC_Error error;
        const char* word;
    } cases[] = {
        {XRPC_XDR_Error(XRPC_XDR_Error::no_more_data, where), "no_more_data"},
        {XRPC_XDR_Error(XRPC_XDR_Error::stream_overflow, where), "stream overflow"},
        {XRPC_XDR_Error(XRPC_XDR_Error::invalid_size, where), "invalid_size"},
        {XRPC_XDR_Error(XRPC_XDR_Error::invalid_union, where), "invalid_union"},
        {XRPC_Selector_Error(where, 1), "selector_error"},
        {XRPC_Communication_Error(where), "communication_error"},
        {XRPC_Out_Of_Memory(where), "out_of_memory"},
        {XRPC_Internal_Error(where), "internal_error"},
        {XRPC_Logical_Error(where), "logical_error"},
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.error.message(), c.word);
        EXPECT_EQ(c.error.where(), where);
    }
}

TEST(ESL_Exception_Test, message_is_formatted_and_outside_text_stays_literal)
{
    EXPECT_STREQ(ESL_Exception("code %d in %s", 57, "read").message(), "code 57 in read");
    // Text that arrives as an argument is not scanned again, so its own percent signs are printed
    // as they are.
    EXPECT_STREQ(ESL_Exception("%s", "50% %s done").message(), "50% %s done");
    EXPECT_STREQ(ESL_Exception(ESL_String("No QJConnection instance")).message(), "No QJConnection instance");
    // With no text given, message() is an empty string and not null, which EXPECT_STREQ would tell
    // apart.
    EXPECT_STREQ(ESL_Out_Of_Memory().message(), "");
}

TEST(ESL_Exception_Test, a_copy_shares_the_message)
{
    const ESL_Exception original("text %d", 1);
    const ESL_Exception copy = original;
    // This compares pointers, not characters: the copy must refer to the same stored text.
    EXPECT_EQ(copy.message(), original.message());
}
