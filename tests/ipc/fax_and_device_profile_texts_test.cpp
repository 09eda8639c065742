// The value texts, parsers and successors of the fax and SIP device profile
// enumerations: gaps, an enumeration that starts at 1, counts at the end of
// a list, capital-letter parsing and wrap-around.
#include <gtest/gtest.h>

#include "ipc/fax_types.h"
#include "ipc/sip_device_profile.h"

namespace {

// Checks three helpers of the enumerations: value to text, text to value, and prefix increment.
// The tests share no state and work on local variables. A value without a name is expected to give
// a text of the form <Unknown:Type>, a refused text to leave the output alone, and an increment at
// the last value to return to the first.
TEST(Fax_And_Device_Profile_Texts, NamesAndUnknownValues)
{
    const struct
    {
        const char* (*name)(ESL_INT32);
        ESL_INT32 value;
        const char* text;
    } cases[] = {
        {NAME_TFaxCause, 2, "<Unknown:TFaxCause>"},
        {NAME_TFaxCause, 13, "<Unknown:TFaxCause>"},
        {NAME_TFaxCause, 130, "FAX_CAUSE_SYSTEM_LOADED_TRY_AGAIN"},
        {NAME_TFaxServerNotfType, 0, "<Unknown:TFaxServerNotfType>"},
        {NAME_TFaxServerNotfType, 1, "FAX_START_FAX_RESP"},
        {NAME_TFaxConstants, 100, "MAX_FAX_PAGES"},
        {NAME_SIPDeviceFeature, 20, "sdfTotal"},
        {NAME_SIPDeviceFeature, 21, "<Unknown:SIPDeviceFeature>"},
        {NAME_DistinctiveRingtoneType, 3, "drtTrasferred"},
        {NAME_TSIPDevice_Profile_Option_Tag, 4, "POT_DistinctiveRingtones_Trasferred"},
        {NAME_AutoAnswerType, 3, "aatAllCals"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.name(c.value), c.text) << c.value;
}

TEST(Fax_And_Device_Profile_Texts, ParsersTakeTheExactCapitals)
{
    TransportType transport = TCP;
    EXPECT_TRUE(PARSE_TransportType("TLS", &transport));
    EXPECT_EQ(transport, TLS);
    // The target is set to another value than TLS first, so the check after the refused text shows
    // that a failed parse writes nothing.
    transport = UDP;
    EXPECT_FALSE(PARSE_TransportType("tls", &transport));
    EXPECT_EQ(transport, UDP);

    ProtocolType protocol = ProtocolTypeNonSet;
    EXPECT_TRUE(PARSE_ProtocolType("SIP", &protocol));
    EXPECT_EQ(protocol, SIP);
}

TEST(Fax_And_Device_Profile_Texts, SuccessorsWrapAtTheLastValueAndStrangers)
{
    RingtoneEnum tone = rtTone4;
    EXPECT_EQ(++tone, rtTone5);
    EXPECT_EQ(++tone, rtTone1);
    // 9 is not a listed tone, so the increment goes to the first tone instead of to 10.
    tone = static_cast<RingtoneEnum>(9);
    EXPECT_EQ(++tone, rtTone1);

    AutoAnswerType answer = aatAlertInfo;
    EXPECT_EQ(++answer, aatAllCals);
    EXPECT_EQ(++answer, aatNone);
    answer = static_cast<AutoAnswerType>(-1);
    EXPECT_EQ(++answer, aatNone);
}

} // namespace
