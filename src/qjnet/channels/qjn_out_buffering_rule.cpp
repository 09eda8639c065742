/*
 * Maps buffering rules to their names and back through one table.
 */
#include "qjnet/channels/qjn_out_buffering_rule.h"

#include <cstring>

namespace {

// Indexed by the enum's values 0 to 3, so both must keep the same order.
const char* const rule_names[] = {"undefined", "no-buffer", "buffer", "buffer_or_disconnect"};

} // namespace

const char* qjn_buffering_rule_name(int rule)
{
    return rule >= QJN_OBR_UNDEFINED && rule <= QJN_OBR_BUFFER_OR_DISCONNECT ? rule_names[rule] : "undefined";
}

QJN_out_buffering_rule qjn_buffering_rule_of(const char* hop)
{
    // Matching is exact; "undefined" falls through to the same result.
    for (int rule = QJN_OBR_NO_BUFFER; rule <= QJN_OBR_BUFFER_OR_DISCONNECT; ++rule)
        if (std::strcmp(hop, rule_names[rule]) == 0)
            return static_cast<QJN_out_buffering_rule>(rule);
    return QJN_OBR_UNDEFINED;
}
