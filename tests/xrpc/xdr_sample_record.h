// A record with one field of every kind that owns memory, nested in arrays,
// shaped like the generated protocol records; shared by the round-trip and
// hostile-input tests.
#pragma once

#include "xrpc/xdr_stream.h"

struct Sample_Item
{
    ESL_INT64 id;
    char* name;
    ESL_UINT32 tag_count;
    char** tags;
};

struct Sample_Record
{
    ESL_INT32 number;
    bool flag;
    char* title;
    char label[8];
    ESL_UINT32 blob_length;
    char* blob;
    unsigned char raw[3];
    ESL_UINT32 item_count;
    Sample_Item* items;
};

void XDR_Sample_Item(XDR_Stream* xdrs, void* value);
void XDR_Sample_Record(XDR_Stream* xdrs, void* value);
