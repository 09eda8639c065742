// Wire forms of the outbound campaign records that the catalog's round trips
// do not pin down: array arms behind the discriminator, empty arms, refused
// discriminators and the enumerations' default text.
#include <gtest/gtest.h>

#include <string>

#include "esl/esl_exception.h"
#include "ipc/om_campaign_records.h"
#include "record_bytes.h"
#include "xrpc/xdr_stream_free.h"

namespace {

// The invalid-union error's place, or "" when the coder raises nothing.
std::string refused_union(void* value, XDR_Proc coder)
{
    try
    {
        xdr_encode(value, coder);
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.message(), XRPC_XDR_Error::invalid_union);
        return e.where() ? e.where() : "";
    }
    return "";
}

TEST(Om_Campaign_Records, UpdateArmsTravelAsCountedArraysBehindTheType)
{
    t_record_id ids[] = {{7}, {0x01020304}};
    auto update = zeroed_record<t_cg2om_update_body>();
    update.type_ = OM_UPDATE_Delete;
    update.deleted.count = 2;
    update.deleted.elements = ids;
    EXPECT_EQ(xdr_encode(&update, XDR_t_cg2om_update_body), words({2, 2, 7, 0x01020304}));

    update = zeroed_record<t_cg2om_update_body>();
    EXPECT_EQ(xdr_encode(&update, XDR_t_cg2om_update_body), words({0}));
    update.type_ = static_cast<e_cg2om_update_type>(4);
    EXPECT_EQ(refused_union(&update, XDR_t_cg2om_update_body), "t_cg2om_update_body");

    auto request = zeroed_record<t_rec_request_body>();
    EXPECT_EQ(xdr_encode(&request, XDR_t_rec_request_body), words({0}));
    request.type_ = static_cast<t_req_request_type>(2);
    EXPECT_EQ(refused_union(&request, XDR_t_rec_request_body), "t_rec_request_body");
}

TEST(Om_Campaign_Records, EnumerationNames)
{
    EXPECT_STREQ(NAME_e_om_result(OM_RES_Timeout), "OM_RES_Timeout");
    EXPECT_STREQ(NAME_e_om_result(11), "<Unknown:e_om_result>");
    EXPECT_STREQ(NAME_t_req_request_type(OM_REC_REQ_ID), "OM_REC_REQ_ID");
    EXPECT_STREQ(NAME_e_cg2om_update_type(4), "<Unknown:e_cg2om_update_type>");
}

} // namespace
