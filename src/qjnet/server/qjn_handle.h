// A typed, reference-counted object owned and driven by a network server, named
// across threads by its process-wide handle id.
#pragma once

#include "qjnet/server/qjn_ref_count_base.h"

class QJN_delivery_handle;

class QJN_handle : public QJN_ref_count_base
{
public:
    enum Type
    {
        T_TCP_Local_Acceptor = 1,
        T_Tunnel_Acceptor = 2,
        T_TCP_Local = 4,
        T_Mem_Local = 8,
        T_Tunnel = 16
    };

    // The handle's delivery side, or null for handles that carry no channel data.
    virtual QJN_delivery_handle* cast_QJN_delivery_handle() = 0;
    virtual void shutdown() {}
    virtual bool is_alive() { return true; }
    virtual void activate() {}

    int type() const { return type_; }
    int handle_id() const { return handle_id_; }

protected:
    // Takes a fresh id from the process-wide factory with a count of 1.
    explicit QJN_handle(int type);
    // Gives the id back.
    ~QJN_handle() override;

private:
    int type_;
    int handle_id_;
};
