// The process-wide account of chunk memory: every chunk stream reports the
// chunks it allocates and frees here. One per process, shared by the network
// servers through its reference count.
#pragma once

#include <cstddef>

#include "qjnet/server/qjn_ref_count_base.h"

class mem_chunk_stream;

class t_mem_chunk_monitor : public QJN_ref_count_base
{
public:
    // Adds a reference to the monitor, creating the standard one when there is none.
    static t_mem_chunk_monitor* create();
    // The monitor, or null.
    static t_mem_chunk_monitor* instance();

    // Taken with the creation lock, so that a create() racing with the last
    // release never revives a dying monitor.
    ESL_INT64 release() override;

    // Whether the stream may have the bytes: for its first chunk, and for the
    // chunks that writing adds.
    virtual bool reg_alloc(const mem_chunk_stream* stream, size_t bytes) = 0;
    virtual void reg_free(const mem_chunk_stream* stream, size_t bytes) = 0;
    virtual bool record_alloc(const mem_chunk_stream* stream, size_t bytes) = 0;
    virtual void attach(const mem_chunk_stream* stream) = 0;
    virtual void detach(const mem_chunk_stream* stream) = 0;

protected:
    // Becomes the process-wide monitor; there must be none yet.
    t_mem_chunk_monitor();
    // Clears the process-wide pointer.
    ~t_mem_chunk_monitor() override;
};
