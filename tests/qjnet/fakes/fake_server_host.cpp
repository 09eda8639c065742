/*
 * Stands in for the network server: it keeps the handles given to it, answers lookups among them
 * and records requests instead of acting on them. The mutex covers the watch map and the closed
 * ids, while the handle list and deferred work have no lock and belong to the test's own thread.
 * Deferred work runs only when the test calls run_deferred.
 */
#include "fakes/fake_server_host.h"

#include "qjnet/server/qjn_handle.h"
#include "qjnet/channels/qjn_mem_local.h"
#include "qjnet/channels/qjn_tcp_local.h"
#include "qjnet/rpc/xrpc_qjn_server.h"

Fake_Server_Host::~Fake_Server_Host()
{
    // Work that never ran is dropped first, while the handles it may refer to still exist.
    deferred_.clear();
    for (QJN_handle* handle : handles)
        handle->release();
}

void Fake_Server_Host::add_event(int descriptor, unsigned long mask)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The key is the exact pair of descriptor and mask, so watching must be asked with the same
    // mask that was used here.
    watched_[{descriptor, mask}] = true;
}

void Fake_Server_Host::remove_event(int descriptor, unsigned long mask)
{
    std::lock_guard<std::mutex> lock(mutex_);
    watched_[{descriptor, mask}] = false;
}

bool Fake_Server_Host::watching(int descriptor, unsigned long mask)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = watched_.find({descriptor, mask});
    return it != watched_.end() && it->second;
}

void Fake_Server_Host::close_handle(int handle_id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Just notes the id; the handle stays open and registered, unlike with close_handle_now.
    closed_.push_back(handle_id);
}

std::vector<int> Fake_Server_Host::closed_ids()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_;
}

int Fake_Server_Host::add_handle(QJN_handle* handle, bool)
{
    // The handle is kept whatever add_result says, so it is released with the host even when a
    // test simulates a refusal.
    handles.push_back(handle);
    return add_result;
}

void Fake_Server_Host::close_handle_now(QJN_handle* handle)
{
    handle->shutdown();
    // The handle leaves the list before its release, otherwise the destructor would release it a
    // second time.
    std::erase(handles, handle);
    handle->release();
}

void Fake_Server_Host::defer(std::function<void()> work)
{
    deferred_.push_back(std::move(work));
}

void Fake_Server_Host::run_deferred()
{
    std::vector<std::function<void()>> work;
    // Work that defers more work adds to the emptied list, so the loop is undisturbed and the new
    // steps wait for the next run.
    work.swap(deferred_);
    for (auto& step : work)
        step();
}

QJN_tunnel* Fake_Server_Host::find_tunnel(const ESL_String& name)
{
    auto it = tunnels.find(name.c_str());
    return it == tunnels.end() ? nullptr : it->second;
}

QJN_handle* Fake_Server_Host::find_handle(int handle_id)
{
    for (QJN_handle* handle : handles)
        if (handle->handle_id() == handle_id)
            return handle;
    return nullptr;
}

QJN_tcp_local* Fake_Server_Host::find_tcp_local(const IP_Addr& local, const IP_Addr& peer)
{
    for (QJN_handle* handle : handles)
    {
        // The type check is what makes the cast below valid, since the list holds handles of
        // several kinds.
        if (handle->type() != QJN_handle::T_TCP_Local)
            continue;
        auto* end = static_cast<QJN_tcp_local*>(handle);
        if (end->has_endpoints(local, peer))
            return end;
    }
    return nullptr;
}

bool Fake_Server_Host::give_to_rpc_server(QJN_mem_local* end)
{
    if (!rpc)
        return false;
    rpc->add_socket(end);
    return true;
}
