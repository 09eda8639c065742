// How generated records hold counted data: a count and a block that the
// record owns, allocated by the decoder and released by the free pass.
#pragma once

#include "esl/esl_types.h"

template <class T>
struct IPC_Array
{
    ESL_UINT32 count;
    T* elements;
};

struct IPC_Bytes
{
    ESL_UINT32 length;
    char* data;
};
