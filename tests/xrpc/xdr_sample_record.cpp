/*
 * Codes a record field by field, handing each nested item to the item coder; the stream decides
 * whether that encodes, decodes or frees, so the call order is the wire format.
 */
#include "xdr_sample_record.h"

void XDR_Sample_Item(XDR_Stream* xdrs, void* value)
{
    Sample_Item* item = static_cast<Sample_Item*>(value);
    xdrs->XDR_hyper(&item->id);
    xdrs->XDR_string(&item->name, 0xFFFFFFFFu);
    xdrs->XDR_array(reinterpret_cast<void**>(&item->tags), &item->tag_count, 0xFFFFFFFFu, sizeof(char*), XDR_wrapstring,
                    4);
}

void XDR_Sample_Record(XDR_Stream* xdrs, void* value)
{
    Sample_Record* r = static_cast<Sample_Record*>(value);
    xdrs->XDR_int32(&r->number);
    xdrs->XDR_bool(&r->flag);
    xdrs->XDR_string(&r->title, 64);
    xdrs->XDR_fixedstring(r->label, sizeof r->label);
    xdrs->XDR_bytes(&r->blob, &r->blob_length, 0xFFFFFFFFu);
    xdrs->XDR_opaque(r->raw, sizeof r->raw);
    // An item's minimum of 16 bytes is 8 for the id, 4 for the name length and 4 for the tag
    // count.
    xdrs->XDR_array(reinterpret_cast<void**>(&r->items), &r->item_count, 100, sizeof(Sample_Item), XDR_Sample_Item, 16);
}
