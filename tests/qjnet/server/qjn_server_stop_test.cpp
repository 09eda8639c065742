// A network server stopped before its loop ever ran: whoever waits on its
// request queue gets the closed answer before anybody joins the server's
// thread, which may be the one waiting.
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

#include "common/first_look_gate.h"
#include "qjnet/server/qjn_handshake_srv.h"
#include "qjnet/server/qjn_srv.h"
#include "tunnel_test_support.h"

namespace {

struct Held_Server_Case
{
    const char* thread_name;
    bool ask_the_handshake_server;
};

} // namespace

TEST(QJN_Server_Stop, RequestToAServerStoppedBeforeItsLoopIsAnsweredBeforeTheJoin)
{
    const Held_Server_Case cases[] = {{"QJN_Srv", false}, {"QJN_HandshakeSrv", true}};
    for (const Held_Server_Case& c : cases)
    {
        First_Look_Gate gate(c.thread_name);
        Collecting_RPC_Server rpc;
        auto server = std::make_unique<QJN_Srv>("pemtor:stop", 10, &rpc, QJN_address_resolver(), 60000, 250000);
        QJN_Server* asked = c.ask_the_handshake_server ? static_cast<QJN_Server*>(server->handshake_server())
                                                       : static_cast<QJN_Server*>(server.get());
        ASSERT_TRUE(gate.wait_until_held(1)) << c.thread_name;
        std::atomic<bool> answered{false};
        std::thread asker([&] {
            asked->has_handle(1);
            answered = true;
        });
        // Opens the gate once the asker has its answer; without one, the join
        // below would wait for ever, so after a bound it opens anyway and
        // the test fails instead.
        std::atomic<bool> answered_before_open{false};
        std::thread opener([&] {
            answered_before_open = wait_for([&] { return answered.load(); }, 10000);
            gate.open();
        });
        server.reset();
        opener.join();
        asker.join();
        EXPECT_TRUE(answered_before_open) << c.thread_name;
    }
}
