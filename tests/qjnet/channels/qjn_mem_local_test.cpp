/*
 * Drives an in-memory channel end from both sides: as the application that sends, receives and
 * closes, and as the tunnel that delivers input, returns the window and removes the channel. A new
 * end is held until unhold_input(); until then output waits, is cached or is refused, depending on
 * the rule and the call. Blocking calls report trouble by throwing Socket_Error, the nonblocking
 * ones by a negative errno value. The fake tunnel records what reaches it, so the tests can
 * compare bytes, window adjustments and unlinked channels.
 */
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channel_end_fixture.h"
#include "tunnel_test_support.h"
#include "net/socket_error.h"
#include "qjnet/tunnel/qjn_channel_ctx.h"
#include "qjnet/channels/qjn_mem_local.h"

namespace {

using namespace std::chrono_literals;

// Keeps the events in the order they come; the lock lets them arrive from different threads.
class Recording_Pool : public QJN_Socket_Event_Pool_Base
{
public:
    void add_event(const t_qjn_pool_id& id, int mask) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        masks.push_back(mask);
        last_idx = id.idx;
    }

    std::mutex mutex;
    std::vector<int> masks;
    ESL_UINT32 last_idx = 0;
};

// Gives the code of the Socket_Error thrown, or 0 when nothing was thrown; other exceptions pass
// through and fail the test.
int error_code_of(const std::function<void()>& operation)
{
    try
    {
        operation();
    }
    catch (const Socket_Error& e)
    {
        return e.code();
    }
    return 0;
}

class QJN_Mem_Local_Test : public Channel_End_Fixture
{
protected:
    // Context and end point at each other. A test that calls this again must destroy the old end
    // first, because assigning ctx_ frees the context that end uses.
    QJN_mem_local* open_end(QJN_out_buffering_rule rule)
    {
        ctx_ = make_ctx(rule);
        end_ = new QJN_mem_local(ctx_.get(), &host_);
        ctx_->local_ = end_;
        return end_;
    }

    void TearDown() override
    {
        // The end goes before its context, and both before the base releases the tunnel.
        if (end_)
            end_->destroy();
        ctx_.reset();
        Channel_End_Fixture::TearDown();
    }

    std::unique_ptr<QJN_channel_ctx> ctx_;
    QJN_mem_local* end_ = nullptr;
};

TEST_F(QJN_Mem_Local_Test, SendBeforeConfirmationWaitsWithoutCache)
{
    QJN_mem_local* end = open_end(QJN_OBR_NO_BUFFER);
    // Needs its own thread, because send() blocks until the end is no longer held.
    std::thread sender([end] { EXPECT_EQ(0, end->send("hello", 5)); });
    // Gives a wrong early send time to show. A sender that has not run yet cannot fail the check,
    // since nothing is sent then either.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ("", tunnel_->sent()) << "a held end does not send";
    end->unhold_input();
    sender.join();
    EXPECT_EQ("hello", tunnel_->sent());
    EXPECT_EQ(5u, ctx_->bytes_sent_);
}

TEST_F(QJN_Mem_Local_Test, SendBeforeConfirmationIsCachedUnderBufferingRules)
{
    for (QJN_out_buffering_rule rule : {QJN_OBR_BUFFER, QJN_OBR_BUFFER_OR_DISCONNECT})
    {
        // The tunnel is shared by both rounds and its record grows, so the second round starts at
        // 7.
        const size_t sent_before = tunnel_->sent().size();
        QJN_mem_local* end = open_end(rule);
        // Success is 0 for send() but the number of bytes taken for send_nonblocking(); together
        // they cache 3 + 4 = 7 bytes.
        EXPECT_EQ(0, end->send("abc", 3));
        EXPECT_EQ(4, end->send_nonblocking("defg", 4));
        EXPECT_EQ(7u, ctx_->output_cache_->size());
        EXPECT_EQ(sent_before, tunnel_->sent().size());
        end->unhold_input();
        EXPECT_EQ("abcdefg", tunnel_->sent().substr(sent_before));
        EXPECT_EQ(0u, ctx_->output_cache_->size());
        EXPECT_EQ(7u, ctx_->bytes_sent_);
        end_->destroy();
        end_ = nullptr;
    }
}

TEST_F(QJN_Mem_Local_Test, PartialDeliveryHoldsUntilTheWindowReturns)
{
    QJN_mem_local* end = open_end(QJN_OBR_NO_BUFFER);
    end->unhold_input();
    // Four of the ten bytes fit; the other six hold the sender until the window returns.
    tunnel_->set_window(4);
    std::thread sender([end] { EXPECT_EQ(0, end->send("0123456789", 10)); });
    // What the window allows goes at once, on a busy machine too; the rest waits.
    EXPECT_TRUE(wait_for([this] { return tunnel_->sent().size() >= 4; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ("0123", tunnel_->sent());
    // The window opens before the hold ends, so that the woken sender finds room for the rest.
    tunnel_->set_window(100);
    end->unhold_input();
    sender.join();
    EXPECT_EQ("0123456789", tunnel_->sent());
}

// The channel closes while the tunnel takes the bytes: what it took was sent,
// and only the next call finds the channel gone.
TEST_F(QJN_Mem_Local_Test, BytesTakenAsTheChannelClosesCountAsSent)
{
    for (bool blocking : {false, true})
    {
        QJN_mem_local* end = open_end(QJN_OBR_NO_BUFFER);
        end->unhold_input();
        // Removes the channel from inside the tunnel's deliver call, after the bytes are taken but
        // before the send returns.
        tunnel_->after_next_deliver([end] { end->channel_removed(5); });
        if (blocking)
            EXPECT_EQ(0, end->send("abc", 3));
        else
            EXPECT_EQ(3, end->send_nonblocking("abc", 3));
        EXPECT_EQ(-ENOTCONN, end->send_nonblocking("d", 1)) << blocking;
        end_->destroy();
        end_ = nullptr;
    }
    // One "abc" from each round; the "d" never reached the tunnel.
    EXPECT_EQ("abcabc", tunnel_->sent());
}

TEST_F(QJN_Mem_Local_Test, NonBlockingSendTakesWhatTheWindowAllows)
{
    QJN_mem_local* end = open_end(QJN_OBR_NO_BUFFER);
    // A held end takes nothing and answers 0, which is not an error.
    EXPECT_EQ(0, end->send_nonblocking("xy", 2)) << "held";
    end->unhold_input();
    tunnel_->set_window(3);
    EXPECT_EQ(3, end->send_nonblocking("abcdef", 6));
    EXPECT_EQ(0, end->send_nonblocking("gh", 2)) << "held again until the window returns";
    tunnel_->fail_with(-EPIPE);
    // Without this the end would still be held, and the next call would answer 0 before it met the
    // failure.
    end->unhold_input();
    EXPECT_EQ(-EPIPE, end->send_nonblocking("gh", 2));
    end->unhold_input();
    // The same failure as above, but thrown, and with a positive code.
    EXPECT_EQ(EPIPE, error_code_of([end] { end->send("gh", 2); }));
}

TEST_F(QJN_Mem_Local_Test, BufferLimit)
{
    host_.buffer_limit = 1000;
    QJN_mem_local* end = open_end(QJN_OBR_BUFFER_OR_DISCONNECT);
    const std::string block(1000, 'b');
    // A block as large as the whole limit is already refused, though the cache is empty, and
    // nothing of it is kept.
    EXPECT_EQ(ENOTCONN, error_code_of([&] { end->send(block.data(), block.size()); }));
    EXPECT_EQ(-ENOTCONN, end->send_nonblocking(block.data(), block.size()));
    EXPECT_EQ(0u, ctx_->output_cache_->size());
    EXPECT_FALSE(end->output_above_watermark());
    // The refusals did not end the channel: a smaller block is still cached, and 500 of 1000 bytes
    // already count as above the watermark.
    EXPECT_EQ(500, end->send_nonblocking(block.data(), 500));
    EXPECT_TRUE(end->output_above_watermark());
    EXPECT_FALSE(end->has_input());
}

TEST_F(QJN_Mem_Local_Test, BufferRuleWaitsAtTheLimit)
{
    host_.buffer_limit = 1000;
    QJN_mem_local* end = open_end(QJN_OBR_BUFFER);
    const std::string block(600, 'c');
    EXPECT_EQ(600, end->send_nonblocking(block.data(), block.size()));
    // 600 + 600 would pass the limit of 1000. This rule makes the caller wait instead of reporting
    // an error.
    EXPECT_EQ(0, end->send_nonblocking(block.data(), block.size())) << "full: nothing taken";
    std::thread sender([&] { EXPECT_EQ(0, end->send(block.data(), block.size())); });
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ("", tunnel_->sent());
    end->unhold_input();
    sender.join();
    // The flush of the cached 600 makes room, then the waiting 600 follow.
    EXPECT_EQ(std::string(1200, 'c'), tunnel_->sent());
}

TEST_F(QJN_Mem_Local_Test, WindowGoesBackInBatches)
{
    QJN_mem_local* end = open_end(QJN_OBR_NO_BUFFER);
    const std::string data(3000, 'd');
    ASSERT_EQ(3000, end->deliver(5, data.data(), data.size()));
    char buffer[3000];
    EXPECT_EQ(2048u, end->recv(buffer, 2048));
    // Reading 2048 bytes returns no window yet; the next byte returns all 2049 in one adjustment.
    EXPECT_TRUE(tunnel_->adjustments().empty());
    EXPECT_EQ(1, end->recv_nonblocking(buffer, 1));
    EXPECT_EQ(std::vector<ESL_UINT32>{2049}, tunnel_->adjustments());
    EXPECT_EQ(2049u, ctx_->bytes_received_);
    // Takes the remaining 3000 - 2049 = 951 bytes, so the next read finds an open but empty end
    // and gets -EAGAIN, not -ENOTCONN.
    end->recv_exact(buffer, 951);
    EXPECT_EQ(-EAGAIN, end->recv_nonblocking(buffer, 1));
    EXPECT_FALSE(end->has_input());
}

TEST_F(QJN_Mem_Local_Test, BlockedReceiveWakesWithDataOrClose)
{
    QJN_mem_local* end = open_end(QJN_OBR_NO_BUFFER);
    std::thread receiver([end] {
        char buffer[16];
        // recv() waits for the first bytes, then returns what is there without filling the buffer.
        EXPECT_EQ(2u, end->recv(buffer, sizeof buffer));
        EXPECT_EQ(ENOTCONN, error_code_of([&] { end->recv(buffer, sizeof buffer); }));
    });
    std::this_thread::sleep_for(20ms);
    end->deliver(5, "hi", 2);
    // Our own unlink drops unread input: on a loaded machine the receiver may
    // not have run yet, so the data must be taken before the close comes.
    while (end->has_input())
        std::this_thread::sleep_for(1ms);
    // Lets the receiver go back to waiting in its second recv(); should it be late, it meets the
    // closed end and gets the same error.
    std::this_thread::sleep_for(20ms);
    end->unlink(5);
    receiver.join();
}

// A reader or a held sender spins briefly before it sleeps: a channel that
// closes at once, while they still spin, must end their wait as well as one
// that closes after they went to sleep.
TEST_F(QJN_Mem_Local_Test, ClosingWakesAReaderAndASenderThatSpinOrSleep)
{
    // With no delay the close is likely to meet the threads still spinning, with 20 ms asleep.
    for (int delay_ms : {0, 20})
    {
        auto ctx = make_ctx(QJN_OBR_NO_BUFFER);
        QJN_mem_local* end = new QJN_mem_local(ctx.get(), &host_);
        ctx->local_ = end;
        std::thread receiver([end] {
            char buffer[16];
            EXPECT_EQ(ENOTCONN, error_code_of([&] { end->recv(buffer, sizeof buffer); }));
        });
        std::thread sender([end] { EXPECT_EQ(ENOTCONN, error_code_of([&] { end->send("held", 4); })); });
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        end->channel_removed(5);
        receiver.join();
        sender.join();
        // Only after both joins, since the threads still use the end; ctx outlives it until the
        // round ends.
        end->destroy();
    }
}

TEST_F(QJN_Mem_Local_Test, UnlinkedEndRefusesEverything)
{
    QJN_mem_local* end = open_end(QJN_OBR_NO_BUFFER);
    // Ends the hold first, so that the later refusals come from the lost channel: a held end would
    // answer 0 to a nonblocking send.
    end->unhold_input();
    EXPECT_FALSE(end->output_above_watermark());
    end->unlink(5);
    char buffer[4];
    EXPECT_TRUE(end->output_above_watermark());
    EXPECT_EQ(-ENOTCONN, end->deliver(5, "x", 1));
    EXPECT_EQ(-ENOTCONN, end->recv_nonblocking(buffer, 4));
    EXPECT_EQ(-ENOTCONN, end->send_nonblocking("x", 1));
    EXPECT_EQ(ENOTCONN, error_code_of([&] { end->recv(buffer, 4); }));
    EXPECT_EQ(ENOTCONN, error_code_of([&] { end->send("x", 1); }));
    int state = 0;
    int peer = 0;
    QJN_tunnel* tunnel = nullptr;
    EXPECT_FALSE(end->get_channel_info(state, peer, tunnel));
    EXPECT_EQ(std::vector<int>{end->handle_id()}, host_.closed_ids());
    // unlink() is the tunnel's way in, so it must not call back to unlink the channel there;
    // close() does.
    EXPECT_TRUE(tunnel_->unlinked().empty()) << "the tunnel closed the channel itself";
}

// As at the end of a TCP stream, what arrived before the peer closed is still
// read; only then does the end refuse. The application's own close drops it.
TEST_F(QJN_Mem_Local_Test, InputThatArrivedBeforeThePeerClosedIsStillRead)
{
    QJN_mem_local* end = open_end(QJN_OBR_NO_BUFFER);
    ASSERT_EQ(5, end->deliver(5, "hello", 5));
    // The peer's close, unlike close() or unlink(), leaves the five unread bytes in place.
    end->channel_removed(5);
    char buffer[8] = {};
    EXPECT_TRUE(end->has_input());
    ASSERT_EQ(3, end->recv_nonblocking(buffer, 3));
    // Room for five more bytes, but only the last two of "hello" are left.
    EXPECT_EQ(2u, end->recv(buffer + 3, sizeof buffer - 3));
    EXPECT_STREQ("hello", buffer);
    EXPECT_FALSE(end->has_input());
    EXPECT_EQ(-ENOTCONN, end->recv_nonblocking(buffer, 4));
    EXPECT_EQ(ENOTCONN, error_code_of([&] { end->recv(buffer, 4); }));
    EXPECT_EQ(-ENOTCONN, end->send_nonblocking("x", 1));
}

TEST_F(QJN_Mem_Local_Test, OwnCloseDropsUnreadInput)
{
    QJN_mem_local* end = open_end(QJN_OBR_NO_BUFFER);
    ASSERT_EQ(5, end->deliver(5, "hello", 5));
    end->close();
    char buffer[8];
    EXPECT_FALSE(end->has_input());
    EXPECT_EQ(-ENOTCONN, end->recv_nonblocking(buffer, 4));
}

TEST_F(QJN_Mem_Local_Test, CloseUnlinksTheChannelOnce)
{
    QJN_mem_local* end = open_end(QJN_OBR_NO_BUFFER);
    int state = 0;
    int peer = 0;
    QJN_tunnel* tunnel = nullptr;
    ASSERT_TRUE(end->get_channel_info(state, peer, tunnel));
    EXPECT_EQ(1, state);
    EXPECT_EQ(12, peer);
    EXPECT_EQ(tunnel_, tunnel);
    end->close();
    // The second call finds no channel and must do nothing: one unlink and one closed handle are
    // recorded for both.
    end->close();
    EXPECT_EQ(std::vector<int>{5}, tunnel_->unlinked());
    EXPECT_EQ(std::vector<int>{end->handle_id()}, host_.closed_ids());
    EXPECT_EQ(nullptr, end->channel_ctx());
}

TEST_F(QJN_Mem_Local_Test, EventPoolHearsInputOutputAndClose)
{
    QJN_mem_local* end = open_end(QJN_OBR_BUFFER);
    Recording_Pool pool;
    t_qjn_pool_id id;
    id.idx = 42;
    id.handle_id = end->handle_id();
    end->set_event_pool(id, &pool);
    EXPECT_STREQ("42", end->pool_key_text().c_str());
    end->deliver(5, "in", 2);
    end->unhold_input();
    end->unlink(5);
    // Input gives 1, the end of the hold 2 and the close 4, in the order of the three calls above.
    EXPECT_EQ((std::vector<int>{1, 2, 4}), pool.masks);
    EXPECT_EQ(42u, pool.last_idx);
    char buffer[2];
    // With an event pool set, the waiting read is a programming error and stops on an assertion.
    // The death test runs it in a child process, so this one goes on.
    EXPECT_DEATH(end->recv_exact(buffer, 2), "!event_pool_");
}

// Within one of the tunnel's input passes the reader sleeps on: it is woken
// once when the pass is over, and not at all when nothing is left to read.
TEST_F(QJN_Mem_Local_Test, InputOfAPassWakesTheReaderOnceAtItsEnd)
{
    QJN_mem_local* end = open_end(QJN_OBR_NO_BUFFER);
    Recording_Pool pool;
    t_qjn_pool_id id;
    id.handle_id = end->handle_id();
    end->set_event_pool(id, &pool);
    EXPECT_EQ(2, end->deliver_in_pass(5, "in", 2));
    EXPECT_EQ(4, end->deliver_in_pass(5, "pass", 4));
    // Six bytes wait, but the pool hears of them only from input_delivered().
    EXPECT_TRUE(pool.masks.empty());
    end->input_delivered();
    EXPECT_EQ(std::vector<int>{1}, pool.masks);
    char buffer[8];
    EXPECT_EQ(6, end->recv_nonblocking(buffer, sizeof buffer));
    EXPECT_EQ("inpass", std::string(buffer, 6));
    end->input_delivered();
    EXPECT_EQ(std::vector<int>{1}, pool.masks) << "nothing left to read";
    // The pool is a local and is gone before TearDown destroys the end, so the end must let go of
    // it here.
    end->set_event_pool(t_qjn_pool_id{}, nullptr);
}

TEST_F(QJN_Mem_Local_Test, FailedFlushKeepsTheCacheAndDrainsLater)
{
    QJN_mem_local* end = open_end(QJN_OBR_BUFFER);
    EXPECT_EQ(0, end->send("cached", 6));
    tunnel_->fail_with(-EPIPE);
    end->unhold_input();
    // A failed flush loses nothing: the six bytes wait for the next unhold_input(), which sends
    // them once.
    EXPECT_EQ(6u, ctx_->output_cache_->size());
    tunnel_->fail_with(0);
    end->unhold_input();
    EXPECT_EQ("cached", tunnel_->sent());
}

TEST_F(QJN_Mem_Local_Test, HoldNeedsAChannel)
{
    QJN_mem_local* end = open_end(QJN_OBR_NO_BUFFER);
    end->hold_input();
    end->unlink(5);
    // The pattern is a regular expression, hence the escaped brackets; it matches the text of the
    // failed assertion.
    EXPECT_DEATH(end->hold_input(), "channel_ctx\\(\\)");
}

} // namespace
