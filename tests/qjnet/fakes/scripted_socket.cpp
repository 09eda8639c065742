/*
 * Keeps both directions of a channel in memory behind one mutex: the test appends to input_, the
 * server's reads move consumed_ over it, and the server's sends collect in output_. Events go to
 * the pool, if one is set, while the lock is still held. The throwing calls are built on the
 * nonblocking ones, which return a count or a negative errno value. Nothing here waits for input.
 */
#include "fakes/scripted_socket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "net/socket_error.h"

namespace {

using Guard = std::lock_guard<ESL_Thread_Mutex>;

constexpr size_t fragment_data = 1048576;
constexpr size_t fragment_period = 4 + fragment_data;

} // namespace

// Callers hold mutex_, so destroy() cannot clear pool_ between the check and the call. With no
// pool set the event is dropped, not kept for later.
void Scripted_Socket::post(int mask)
{
    if (pool_)
        pool_->add_event(id_, mask);
}

void Scripted_Socket::feed(const std::string& bytes)
{
    Guard guard(mutex_);
    input_ += bytes;
    post(QJN_Socket_Event_Pool_Base::EVENT_INPUT);
}

void Scripted_Socket::feed_endless_fragments()
{
    Guard guard(mutex_);
    endless_ = true;
    post(QJN_Socket_Event_Pool_Base::EVENT_INPUT);
}

void Scripted_Socket::close_by_peer()
{
    Guard guard(mutex_);
    // Closing wins over input: bytes not yet read can no longer be received.
    closed_ = true;
    post(QJN_Socket_Event_Pool_Base::EVENT_CLOSED);
}

bool Scripted_Socket::destroyed()
{
    Guard guard(mutex_);
    return destroyed_;
}

bool Scripted_Socket::closed()
{
    Guard guard(mutex_);
    return closed_;
}

std::string Scripted_Socket::output()
{
    Guard guard(mutex_);
    return output_;
}

size_t Scripted_Socket::consumed()
{
    Guard guard(mutex_);
    return consumed_;
}

int Scripted_Socket::send(const void* data, size_t length)
{
    if (send_nonblocking(data, length) < 0)
        throw Socket_Error(ENOTCONN, "scripted");
    return 0;
}

size_t Scripted_Socket::recv(void* buffer, size_t size)
{
    const int count = recv_nonblocking(buffer, size);
    if (count < 0)
        throw Socket_Error(-count, "scripted");
    return size_t(count);
}

void Scripted_Socket::recv_exact(void* buffer, size_t size)
{
    // Bytes taken by a short read stay consumed when this throws.
    if (recv(buffer, size) != size)
        throw Socket_Error(EAGAIN, "scripted");
}

// Marker bytes announce a full fragment without the last-fragment bit.
size_t Scripted_Socket::read_endless(char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        // The place in the fragment follows from the total read so far, so a read may stop
        // anywhere: 10 bytes from position 0 are the 4 marker bytes and 6 zeros, and the next read
        // goes on at offset 10. Position 1048580 is offset 0 again, where a new marker starts.
        const size_t offset = consumed_ % fragment_period;
        if (offset < 4)
        {
            static const unsigned char marker[4] = {0x00, 0x10, 0x00, 0x00};
            buffer[done++] = char(marker[offset]);
            ++consumed_;
            continue;
        }
        const size_t run = std::min(size - done, fragment_period - offset);
        std::memset(buffer + done, 0, run);
        done += run;
        consumed_ += run;
    }
    return done;
}

int Scripted_Socket::recv_nonblocking(void* buffer, size_t size)
{
    Guard guard(mutex_);
    if (closed_)
        return -ENOTCONN;
    size = std::min<size_t>(size, INT_MAX);
    if (endless_)
        return int(read_endless(static_cast<char*>(buffer), size));
    if (consumed_ == input_.size())
        return -EAGAIN;
    const size_t count = std::min(size, input_.size() - consumed_);
    std::memcpy(buffer, input_.data() + consumed_, count);
    consumed_ += count;
    return int(count);
}

int Scripted_Socket::send_nonblocking(const void* data, size_t length)
{
    Guard guard(mutex_);
    if (closed_)
        return -ENOTCONN;
    output_.append(static_cast<const char*>(data), length);
    return int(length);
}

void Scripted_Socket::destroy()
{
    Guard guard(mutex_);
    closed_ = true;
    destroyed_ = true;
    // Later feeds still change the state but post nothing. Unlike close(), this reports no event
    // of its own.
    pool_ = nullptr;
}

void Scripted_Socket::close()
{
    Guard guard(mutex_);
    closed_ = true;
    post(QJN_Socket_Event_Pool_Base::EVENT_CLOSED);
}

void Scripted_Socket::set_event_pool(const t_qjn_pool_id& id, QJN_Socket_Event_Pool_Base* pool)
{
    Guard guard(mutex_);
    id_ = id;
    pool_ = pool;
}

ESL_String Scripted_Socket::pool_key_text()
{
    Guard guard(mutex_);
    return ESL_String::formatted("%u", unsigned(id_.idx));
}

bool Scripted_Socket::has_input()
{
    Guard guard(mutex_);
    return !closed_ && (endless_ || consumed_ < input_.size());
}
