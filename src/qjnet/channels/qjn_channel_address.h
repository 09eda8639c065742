// The text helpers that cut a channel address into hops: hops are separated
// by ';', a hop's name and value by ':'.
#pragma once

#include "esl/esl_string.h"
#include "qjnet/channels/qjn_out_buffering_rule.h"

class QJN_channel_address
{
public:
    // The text before the first ';', or all of it.
    static ESL_String first_hop(const ESL_String& text);
    // The text after the first ';', or empty.
    static ESL_String rest_hops(const ESL_String& text);
    // The text before the first ':', or empty when there is none.
    static ESL_String hop_name(const ESL_String& text);
    // The text after the first ':' up to the next ';' (or the end), or empty
    // when there is no ':'.
    static ESL_String hop_value(const ESL_String& text);

    // Splits off a leading buffering rule: the rule and the route behind it,
    // or QJN_OBR_UNDEFINED and the whole address as route.
    static QJN_out_buffering_rule split_rule(const ESL_String& address, ESL_String& route);

    // A whole decimal number in [0, maximum]; false for anything else
    // (empty, signs, trailing text, overflow).
    static bool parse_decimal(const ESL_String& text, unsigned long maximum, unsigned long& value);
};
