// Removes a recording as the QJ system does when the viewer deletes one: its
// row in the database's `Call` table (through the peer's own account) and its
// file in the data folder.
#pragma once

#include "esl/esl_types.h"

struct Peer_Context;

class Recording_Remover
{
public:
    explicit Recording_Remover(const Peer_Context* context) : context_(context) {}

    // True when the recording's row was deleted; the file goes with it.
    bool remove(ESL_INT64 crid) const;

private:
    bool delete_row(ESL_INT64 crid) const;
    void delete_files(ESL_INT64 crid) const;

    const Peer_Context* context_;
};
