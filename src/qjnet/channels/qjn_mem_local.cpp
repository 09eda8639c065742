/*
 * Gives code in this process a byte stream over a tunnel channel, with blocking and nonblocking
 * calls. Outgoing bytes go straight to the tunnel or, while output is held, into the context's
 * cache, which unhold_input drains. Incoming bytes are stored in the context's input buffer;
 * reading them returns window to the peer. cond_ is both lock and condition for this state. It is
 * let go around most calls into the tunnel, so the context has to be fetched again afterwards.
 * Once the channel is removed, unread input stays readable in unread_.
 */
#include "qjnet/channels/qjn_mem_local.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "esl/esl_assert.h"
#include "esl/esl_debug_group.h"
#include "net/socket_error.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/server/qjn_server_host.h"
#include "qjnet/tunnel/qjn_tunnel.h"

ESL_DEBUG_GROUP(qjn_ml)

namespace {

// The peer's window goes back in batches of more than this many consumed bytes.
constexpr ESL_UINT64 window_batch = 2048;
constexpr size_t default_buffer_limit = 250000;

unsigned long address_of(const void* p)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
}

} // namespace

// An end starts held: until the first unhold_input, sends fill the cache or, where there is none,
// wait or take nothing.
QJN_mem_local::QJN_mem_local(QJN_channel_ctx* ctx, QJN_server_host* host)
    : QJN_handle(T_Mem_Local), hold_(true), pending_window_(0), event_pool_(nullptr), host_(host),
      buffer_limit_(host ? host->buffer_size() : default_buffer_limit)
{
    set_channel_ctx(ctx);
}

QJN_mem_local::~QJN_mem_local()
{
    ESL_DEBUG_PRINT(4, "M.%d, ~QJN_mem_local\n", handle_id());
    // No server holds the end any more: there is nothing to ask it to close.
    host_ = nullptr;
    close();
}

// Runs call without cond_, which must be locked on entry and is locked again on return. The tunnel
// calls into this end while holding its own lock, so waiting for that lock with cond_ held could
// deadlock. The channel may be gone afterwards.
template <class Call>
auto QJN_mem_local::call_tunnel(QJN_tunnel* tunnel, Call call)
{
    // Taken while cond_ still protects the context; once it is unlocked, only this reference keeps
    // the tunnel alive.
    tunnel->add_ref();
    cond_.unlock();
    // The caller's unique_lock still counts itself as owner, so the lock has to be restored on
    // every way out, exceptions included. The tunnel is released first, so that a last release
    // does not run under cond_.
    struct Relock
    {
        QJN_mem_local* end;
        QJN_tunnel* tunnel;
        ~Relock()
        {
            tunnel->release();
            end->cond_.lock();
        }
    } relock{this, tunnel};
    return call();
}

void QJN_mem_local::hold_input()
{
    std::lock_guard<ESL_Thread_Condition> lock(cond_);
    ESL_ASSERT(channel_ctx());
    hold_ = true;
    ESL_DEBUG_PRINT(3, "M.%d, +H\n", handle_id());
}

void QJN_mem_local::unhold_input()
{
    std::unique_lock<ESL_Thread_Condition> lock(cond_);
    mem_chunk_stream* cache = output_cache();
    // A cache left behind by a failed flush must still drain.
    if (!hold_ && !(cache && cache->size() > 0))
        return;
    // Cleared before the flush, because flush_cache sets it again when the tunnel takes only part
    // of the cache.
    hold_ = false;
    if (flush_cache() < 0)
        return;
    ESL_DEBUG_PRINT(3, "M.%d, -H\n", handle_id());
    // Senders are woken even if the flush has set hold_ again; they test it themselves and go back
    // to waiting.
    wake_waiters(lock, QJN_Socket_Event_Pool_Base::EVENT_OUTPUT);
}

// Returns 0 also when bytes are left over; only a tunnel error is negative. cond_ stays locked
// during these tunnel calls, unlike in deliver_to_tunnel, so no other thread can detach the
// channel in mid-loop.
int QJN_mem_local::flush_cache()
{
    mem_chunk_stream* cache = output_cache();
    while (cache && cache->size() > 0)
    {
        QJN_channel_ctx* ctx = channel_ctx();
        size_t run = 0;
        const char* first = cache->peek(run);
        const int taken = ctx->tunnel_->deliver(int(ctx->local_id_), first, run);
        if (taken < 0)
        {
            ESL_DEBUG_PRINT(2, "M.%d, unhold_input, deliver failed with '%s' (%d)\n", handle_id(), strerror(-taken),
                            -taken);
            return taken;
        }
        // Only what the tunnel took leaves the cache. If it takes 600 of a run of 1000, the other
        // 400 stay at the front and output is held until the next unhold_input.
        cache->consume(size_t(taken));
        ctx->bytes_sent_ += ESL_UINT64(taken);
        if (size_t(taken) < run)
        {
            hold_ = true;
            break;
        }
    }
    return 0;
}

int QJN_mem_local::deliver(int channel_id, const void* data, size_t length)
{
    std::unique_lock<ESL_Thread_Condition> lock(cond_);
    const int count = store_input(data, length);
    if (count >= 0)
        wake_waiters(lock, QJN_Socket_Event_Pool_Base::EVENT_INPUT);
    return count;
}

// Woken at every frame while the tunnel still held its lock, the reader would
// run into that lock at once and hand the processor back: one wake-up per
// input pass, after the tunnel's lock is free, costs far fewer thread switches.
int QJN_mem_local::deliver_in_pass(int channel_id, const void* data, size_t length)
{
    std::lock_guard<ESL_Thread_Condition> lock(cond_);
    return store_input(data, length);
}

void QJN_mem_local::input_delivered()
{
    std::unique_lock<ESL_Thread_Condition> lock(cond_);
    // A reader may have emptied the buffer since the bytes were stored, or the channel may be
    // gone; then there is nothing to wake for.
    if (channel_ctx() && channel_ctx()->input_.size() > 0)
        wake_waiters(lock, QJN_Socket_Event_Pool_Base::EVENT_INPUT);
}

int QJN_mem_local::store_input(const void* data, size_t length)
{
    QJN_channel_ctx* ctx = channel_ctx();
    if (!ctx)
        return -ENOTCONN;
    // The count is returned as an int, so a longer block is stored only in part and the result
    // tells how much.
    const size_t count = std::min<size_t>(length, INT_MAX);
    if (ctx->input_.write(data, count) < 0)
        return -ENOMEM;
    return int(count);
}

// The event goes to the pool under the lock, which keeps the pool in place;
// the waiters are woken after it, so that none wakes only to wait for the lock
// its waker still holds. The caller keeps the end alive meanwhile (the tunnel's
// lock or a reference).
void QJN_mem_local::wake_waiters(std::unique_lock<ESL_Thread_Condition>& lock, int event)
{
    post_event(event);
    lock.unlock();
    cond_.broadcast();
}

// Drops unread input, unlike channel_removed. close uses it as its second step, after the tunnel
// has let the channel go.
void QJN_mem_local::unlink(int channel_id)
{
    detach(false);
}

// Runs on the tunnel's thread. Once detach has cut the end off from its
// channel, the application may close and release it at once: the end is kept
// alive until detach is done with it.
void QJN_mem_local::channel_removed(int channel_id)
{
    add_ref();
    detach(true);
    release();
}

void QJN_mem_local::detach(bool keep_input)
{
    ESL_DEBUG_PRINT(3, "M.%d, unlink\n", handle_id());
    {
        std::lock_guard<ESL_Thread_Condition> lock(cond_);
        // The unread bytes live in the context, so they must be moved before the pointer to it is
        // cleared.
        if (keep_input)
            keep_unread_input();
        set_channel_ctx(nullptr);
        // Waiting senders and readers wake to find no context: senders throw, readers first use up
        // unread_.
        cond_.broadcast();
        post_event(QJN_Socket_Event_Pool_Base::EVENT_CLOSED);
    }
    // Called without the lock, which close takes itself. With the context gone, only the host's
    // part is left for it to do.
    close();
}

bool QJN_mem_local::get_channel_info(int& state, int& peer_channel_id, QJN_tunnel*& tunnel)
{
    std::lock_guard<ESL_Thread_Condition> lock(cond_);
    return read_channel_info(state, peer_channel_id, tunnel);
}

std::shared_ptr<QJN_tunnel_budget> QJN_mem_local::tunnel_budget()
{
    std::lock_guard<ESL_Thread_Condition> lock(cond_);
    if (!channel_ctx() || !channel_ctx()->tunnel_)
        return nullptr;
    return channel_ctx()->tunnel_->memory_budget();
}

// Returns 0 once each byte is cached or taken by the tunnel, and throws Socket_Error otherwise;
// part of the data may have gone out before a throw. Each pass tries the cache, waits while output
// is held, and then offers the rest to the tunnel.
int QJN_mem_local::send(const void* data, size_t length)
{
    ESL_DEBUG_PRINT(3, "M.%d, send(%lx, %zu)\n", handle_id(), address_of(data), length);
    std::unique_lock<ESL_Thread_Condition> lock(cond_);
    if (!channel_ctx())
    {
        ESL_DEBUG_PRINT(2, "M.%d, send#1, Exception, ctx == 0\n", handle_id());
        throw_error(ENOTCONN);
    }
    ESL_ASSERT(channel_ctx()->tunnel_);
    const char* next = static_cast<const char*>(data);
    size_t left = length;
    while (left > 0)
    {
        const Cache_Result cached = cache_rest(next, left);
        if (cached == Cache_Result::Cached)
            break;
        if (cached == Cache_Result::Failed)
            throw_error(ENOMEM);
        if (cached == Cache_Result::Full)
        {
            if (channel_ctx()->rule_ == QJN_OBR_BUFFER_OR_DISCONNECT)
            {
                ESL_DEBUG_PRINT(1, "M.%d, send reached buffer limit (%d). Channel should be closed\n", handle_id(),
                                int(output_cache()->size()));
                throw_error(ENOTCONN);
            }
            // Makes the wait below last until unhold_input has worked on the cache, even if output
            // was not held just now.
            hold_ = true;
        }
        wait_while_held();
        // Cached bytes are older than ours; delivering now would overtake them and break the order
        // of the stream.
        if (output_cache() && output_cache()->size() > 0)
            continue;
        const int taken = deliver_to_tunnel(next, left);
        // All that was left reached the tunnel before the channel closed: the
        // send is whole, and the close shows on the next call.
        if (taken >= 0 && size_t(taken) == left)
            break;
        if (!channel_ctx())
        {
            ESL_DEBUG_PRINT(2, "M.%d, send#3, Exception, ctx == 0\n", handle_id());
            throw_error(ENOTCONN);
        }
        if (taken < 0)
        {
            ESL_DEBUG_PRINT(2, "M.%d, send, Exception, len < 0\n", handle_id());
            throw_error(-taken);
        }
        // Of 5000 bytes the tunnel may take 3000; the next pass then caches the remaining 2000 or
        // waits with them.
        next += taken;
        left -= size_t(taken);
    }
    return 0;
}

// Returns the number of bytes accepted, cached ones included, or a negative errno value. The count
// falls short of length, down to 0, when output is held or the cache has no room.
int QJN_mem_local::send_nonblocking(const void* data, size_t length)
{
    ESL_DEBUG_PRINT(3, "M.%d, send_nonblocking(%lx, %zu)\n", handle_id(), address_of(data), length);
    std::unique_lock<ESL_Thread_Condition> lock(cond_);
    if (!channel_ctx())
    {
        ESL_DEBUG_PRINT(2, "M.%d, send_nonblocking#1, Exception, ctx == 0\n", handle_id());
        return -ENOTCONN;
    }
    ESL_ASSERT(channel_ctx()->tunnel_);
    const char* next = static_cast<const char*>(data);
    size_t left = std::min<size_t>(length, INT_MAX);
    int total = 0;
    while (left > 0)
    {
        const Cache_Result cached = cache_rest(next, left);
        if (cached == Cache_Result::Cached)
            return total + int(left);
        if (cached == Cache_Result::Failed)
            return -ENOMEM;
        if (cached == Cache_Result::Full)
        {
            if (channel_ctx()->rule_ != QJN_OBR_BUFFER_OR_DISCONNECT)
                return total;
            ESL_DEBUG_PRINT(1, "M.%d, send nonblocking reached buffer limit (%d). Channel should be closed\n",
                            handle_id(), int(output_cache()->size()));
            return -ENOTCONN;
        }
        // cache_rest bypasses a held end only if the channel has no output cache, so there is
        // nowhere to put the bytes.
        if (hold_)
            return total;
        const int taken = deliver_to_tunnel(next, left);
        if (!channel_ctx())
        {
            // Bytes the tunnel took before the channel closed were sent.
            ESL_DEBUG_PRINT(2, "M.%d, send_nonblocking#3, Exception, ctx == 0\n", handle_id());
            return taken > 0 ? total + taken : -ENOTCONN;
        }
        if (taken < 0)
        {
            ESL_DEBUG_PRINT(2, "M.%d, send_nonblocking, Exception, len < 0\n", handle_id());
            return taken;
        }
        next += taken;
        left -= size_t(taken);
        total += taken;
    }
    return total;
}

// Takes the whole rest or none of it, so callers never have to split a block between cache and
// tunnel.
QJN_mem_local::Cache_Result QJN_mem_local::cache_rest(const char* data, size_t left)
{
    mem_chunk_stream* cache = output_cache();
    // Even when output is not held, new bytes must queue behind those still in the cache.
    if (!cache || (cache->size() == 0 && !hold_))
        return Cache_Result::Bypass;
    // The limit itself is already too much: at 250000 with 249000 cached, 999 more bytes fit and
    // 1000 do not. A block as large as the limit never fits, and send delivers it directly once
    // the cache is empty.
    if (cache->size() + left >= buffer_limit_)
        return Cache_Result::Full;
    return cache->write(data, left) < 0 ? Cache_Result::Failed : Cache_Result::Cached;
}

// The first time round the waiter spins: returned window usually comes soon.
void QJN_mem_local::wait_while_held()
{
    for (ESL_Spin_Then_Wait waiter(cond_); hold_;)
    {
        ESL_DEBUG_PRINT(3, "M.%d, send wait\n", handle_id());
        waiter.wait();
        // Closing wakes the waiters without clearing hold_, so the missing context is their only
        // way out.
        if (!channel_ctx())
        {
            ESL_DEBUG_PRINT(2, "M.%d, send#2, Exception, ctx == 0\n", handle_id());
            throw_error(ENOTCONN);
        }
        ESL_DEBUG_PRINT(3, "M.%d, send wait returned, hold=%s\n", handle_id(), hold_ ? "true" : "false");
    }
}

int QJN_mem_local::deliver_to_tunnel(const char* data, size_t length)
{
    // Set before cond_ is let go, so that other senders wait or use the cache while this block is
    // on its way.
    hold_ = true;
    QJN_channel_ctx* ctx = channel_ctx();
    QJN_tunnel* tunnel = ctx->tunnel_;
    // Copied beforehand, as the context may no longer exist once the lock has been let go.
    const int channel_id = int(ctx->local_id_);
    const int taken = call_tunnel(tunnel, [&] { return tunnel->deliver(channel_id, data, length); });
    ctx = channel_ctx();
    if (!ctx || taken < 0)
        return taken;
    // A partial take leaves hold_ as it is instead of setting it: an unhold_input that arrived
    // during the call has cleared it, and setting it again would lose that signal.
    if (size_t(taken) == length)
        hold_ = false;
    else
        ESL_DEBUG_PRINT(3, "M.%d, ?H\n", handle_id());
    ctx->bytes_sent_ += ESL_UINT64(taken);
    return taken;
}

// Blocks until there is something to read and returns what is there, up to size. After the
// channel's removal it first serves unread_ and then throws ENOTCONN.
size_t QJN_mem_local::recv(void* buffer, size_t size)
{
    ESL_DEBUG_PRINT(3, "M.%d, recv(%lx, %zu)\n", handle_id(), address_of(buffer), size);
    std::unique_lock<ESL_Thread_Condition> lock(cond_);
    if (!channel_ctx() && unread_.empty())
    {
        ESL_DEBUG_PRINT(2, "M.%d, recv#1, Exception, ctx == 0\n", handle_id());
        throw_error(ENOTCONN);
    }
    if (size == 0)
        return 0;
    // The first time round the reader spins: in a stream the next input usually comes soon.
    for (ESL_Spin_Then_Wait waiter(cond_); channel_ctx() && channel_ctx()->input_.size() == 0;)
    {
        ESL_DEBUG_PRINT(3, "M.%d, recv wait\n", handle_id());
        waiter.wait();
        if (!channel_ctx() && unread_.empty())
        {
            ESL_DEBUG_PRINT(2, "M.%d, recv#2, Exception, ctx == 0\n", handle_id());
            throw_error(ENOTCONN);
        }
        if (channel_ctx())
            ESL_DEBUG_PRINT(3, "M.%d, recv wait returned, %d\n", handle_id(), int(channel_ctx()->input_.size()));
    }
    const int count = read_input(buffer, size);
    if (count < 0)
        throw_error(-count);
    return size_t(count);
}

void QJN_mem_local::recv_exact(void* buffer, size_t size)
{
    ESL_DEBUG_PRINT(3, "M.%d, recv_exact(%lx, %zu)\n", handle_id(), address_of(buffer), size);
    {
        std::lock_guard<ESL_Thread_Condition> lock(cond_);
        // A blocking read is meant for ends that no event pool watches.
        ESL_ASSERT(!event_pool_);
    }
    char* next = static_cast<char*>(buffer);
    for (size_t left = size; left > 0;)
    {
        // Ten bytes may arrive as four and six. If the channel closes in between, recv throws out
        // of the loop and the caller does not learn how many bytes were stored.
        const size_t count = recv(next, left);
        next += count;
        left -= count;
    }
}

int QJN_mem_local::recv_nonblocking(void* buffer, size_t size)
{
    ESL_DEBUG_PRINT(3, "M.%d, recv_nonblocking(%lx, %zu)\n", handle_id(), address_of(buffer), size);
    std::unique_lock<ESL_Thread_Condition> lock(cond_);
    if (!channel_ctx() && unread_.empty())
    {
        ESL_DEBUG_PRINT(2, "M.%d, recv_nonblocking#1, Exception, ctx == 0\n", handle_id());
        return -ENOTCONN;
    }
    // An empty buffer means "try again" only while the channel is open; after its removal the
    // bytes left in unread_ are served.
    if (channel_ctx() && channel_ctx()->input_.size() == 0)
        return -EAGAIN;
    return read_input(buffer, size);
}

// Needs cond_ locked and a check by the caller that there is input. Reads from the context's
// buffer, or from unread_ when the channel is gone.
int QJN_mem_local::read_input(void* buffer, size_t size)
{
    if (!channel_ctx())
    {
        // After the channel: no window to give back, no context to count in.
        const size_t count = std::min({size, unread_.size(), size_t(INT_MAX)});
        std::memcpy(buffer, unread_.data(), count);
        unread_.erase(0, count);
        return int(count);
    }
    const size_t count = channel_ctx()->input_.read(buffer, std::min<size_t>(size, INT_MAX));
    channel_ctx()->bytes_received_ += count;
    // The channel may close while the window goes back (the end's lock is
    // let go for it): the bytes already read are the caller's all the same.
    move_local_window(count);
    return int(count);
}

int QJN_mem_local::move_local_window(size_t consumed)
{
    ESL_DEBUG_PRINT(3, "M.%d, move_local_window %zu\n", handle_id(), consumed);
    pending_window_ += consumed;
    // Three reads of 1000 bytes show the batching: 1000 and 2000 stay pending, and 3000 exceeds
    // 2048 and goes back in one adjustment.
    if (pending_window_ <= window_batch)
        return 0;
    // The adjustment is a 32-bit value; anything above that stays pending for a later call.
    const ESL_UINT32 returned = ESL_UINT32(std::min<ESL_UINT64>(pending_window_, UINT32_MAX));
    // Subtracted before the lock is let go, so another reader cannot return the same bytes a
    // second time.
    pending_window_ -= returned;
    QJN_channel_ctx* ctx = channel_ctx();
    QJN_tunnel* tunnel = ctx->tunnel_;
    const int channel_id = int(ctx->local_id_);
    call_tunnel(tunnel, [&] {
        tunnel->window_adjust(channel_id, returned);
        return 0;
    });
    if (!channel_ctx())
    {
        ESL_DEBUG_PRINT(2, "M.%d, move_local_window, ctx == 0\n", handle_id());
        return -ENOTCONN;
    }
    return 0;
}

// Works in two rounds. With a channel, the tunnel drops it first and unlink forgets the context,
// which calls close again; that second round finds no context and reports to the host. Further
// calls do nothing.
void QJN_mem_local::close()
{
    ESL_DEBUG_PRINT(3, "M.%d, close\n", handle_id());
    std::unique_lock<ESL_Thread_Condition> lock(cond_);
    if (QJN_channel_ctx* ctx = channel_ctx())
    {
        QJN_tunnel* tunnel = ctx->tunnel_;
        const int channel_id = int(ctx->local_id_);
        call_tunnel(tunnel, [&] {
            tunnel->unlink(channel_id);
            return 0;
        });
        lock.unlock();
        // Forgets the context and comes back here for the server's part.
        unlink(channel_id);
        return;
    }
    if (QJN_server_host* host = host_)
    {
        // Cleared under the lock, so only one caller gets to close the handle at the host. The
        // lock is let go before the host is called.
        host_ = nullptr;
        lock.unlock();
        host->close_handle(handle_id());
    }
}

void QJN_mem_local::destroy()
{
    ESL_DEBUG_PRINT(3, "M.%d, destroy\n", handle_id());
    // Comes before the pool is dropped, so that the closing event can still reach it.
    close();
    {
        std::lock_guard<ESL_Thread_Condition> lock(cond_);
        // Others may still hold references to the end; without the pool, it posts no events after
        // this.
        event_pool_ = nullptr;
    }
    release();
}

void QJN_mem_local::set_event_pool(const t_qjn_pool_id& id, QJN_Socket_Event_Pool_Base* pool)
{
    // Id and pool change together under the lock, so no event is posted with a mismatched pair.
    // Nothing is posted for input already waiting; has_input tells of that.
    std::lock_guard<ESL_Thread_Condition> lock(cond_);
    pool_id_ = id;
    event_pool_ = pool;
}

ESL_String QJN_mem_local::pool_key_text()
{
    std::lock_guard<ESL_Thread_Condition> lock(cond_);
    return ESL_String::formatted("%u", unsigned(pool_id_.idx));
}

bool QJN_mem_local::has_input()
{
    std::lock_guard<ESL_Thread_Condition> lock(cond_);
    return channel_ctx() ? channel_ctx()->input_.size() > 0 : !unread_.empty();
}

void QJN_mem_local::keep_unread_input()
{
    QJN_channel_ctx* ctx = channel_ctx();
    if (!ctx || ctx->input_.size() == 0)
        return;
    const size_t kept = unread_.size();
    unread_.resize(kept + ctx->input_.size());
    // Appends behind bytes kept earlier and then trims the string to what the read really
    // returned.
    unread_.resize(kept + ctx->input_.read(&unread_[kept], ctx->input_.size()));
}

bool QJN_mem_local::output_above_watermark()
{
    std::lock_guard<ESL_Thread_Condition> lock(cond_);
    // Without a channel the answer is true, as nothing more can be sent. Otherwise the mark is
    // half the limit, 125000 for the default 250000, and an end without a cache is below it.
    if (!channel_ctx())
        return true;
    const mem_chunk_stream* cache = output_cache();
    return cache && cache->size() >= buffer_limit_ / 2;
}

void QJN_mem_local::post_event(int mask)
{
    if (event_pool_)
        event_pool_->add_event(pool_id_, mask);
}

// Marks the context and the buffers it has now. Without a channel the call does nothing and is not
// remembered.
void QJN_mem_local::mark_sensitive()
{
    std::lock_guard<ESL_Thread_Condition> lock(cond_);
    QJN_channel_ctx* ctx = channel_ctx();
    if (!ctx)
        return;
    ctx->sensitive_.store(true, std::memory_order_relaxed);
    ctx->input_.wipe_when_done();
    if (ctx->output_cache_)
        ctx->output_cache_->wipe_when_done();
}

// The cache belongs to the context and goes with it, so the pointer must be fetched again after
// cond_ has been let go.
mem_chunk_stream* QJN_mem_local::output_cache() const
{
    return channel_ctx() ? channel_ctx()->output_cache_ : nullptr;
}

void QJN_mem_local::throw_error(int code) const
{
    throw Socket_Error(code, "M.%d", handle_id());
}
