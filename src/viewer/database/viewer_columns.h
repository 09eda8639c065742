// The eight visible columns of the call list, described once for the call
// query, the call table and the sort keys.
#pragma once

namespace Pemtor {

// A column's id is also its position in viewerColumns and in the query's
// result.
enum ViewerColumnId
{
    VC_IS_EMERGENCY = 0,
    VC_IS_INBOUND = 1,
    VC_MEDIA_TYPE = 2,
    VC_CALL_TIME = 3,
    VC_EXTERNAL_PARTY = 4,
    VC_USER_NAME = 5,
    VC_DURATION = 6,
    VC_GROUP_NAME = 7,
};

constexpr int VIEWER_COLUMNS_NUMBER = 8;

struct ViewerColumn
{
    int id;
    // Empty for the columns shown as icons.
    const char* caption;
    // The column's name in the result; the sort keys use it too.
    const char* field;
    // What the query selects for a computed column; null selects field itself.
    const char* expression;
    // The direction a new sort key on this column starts with.
    bool descending;
    // A text whose width sizes the column at first; null when none.
    const char* widthSample;
};

extern const ViewerColumn viewerColumns[VIEWER_COLUMNS_NUMBER];

// The position of the column with that id; an unknown id is fatal.
int viewerColumnIndex(int id);

} // namespace Pemtor
