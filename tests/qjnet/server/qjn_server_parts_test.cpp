// The network server's small parts: the time quantum from "config.ini", the
// request queue's answers when its server has stopped, the activity lists.
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "common/temp_folder.h"
#include "common/working_folder.h"
#include "esl/esl_ini_file.h"
#include "qjnet/server/qjn_activity_list.h"
#include "qjnet/server/qjn_handle.h"
#include "qjnet/server/qjn_net_settings.h"
#include "qjnet/server/qjn_request_queue.h"
#include "qjnet/server/qjn_srv.h"
#include "tunnel_test_support.h"

namespace {

// As the program's start hands over the "config.ini" it read.
void load_time_quantum_from(const std::string& config_text)
{
    ESL_INI_File config;
    config.load(config_text.data(), config_text.size(), ESL_INI_File::LEADING_KEYS_WITHOUT_HEADERS);
    QJN_Net_Settings::load_time_quantum(config);
}

TEST(QJN_Time_Quantum, ReadFromTheNetSectionAndClamped)
{
    // The expected values show the range 1 to 1000: 0 is raised to 1, and 99999999999999, too
    // large for an int, becomes 1000. The 5 in the unchanged cases is the default set before each
    // case.
    struct Case
    {
        const char* text;
        int expected;
    } cases[] = {
        {"[Net]\nQJNTimeQuantum=20\n", 20},  {"[Net]\nQJNTimeQuantum=12ms\n", 12}, // leading digits
        {"[Net]\nQJNTimeQuantum=\n", 5},                                           // empty: unchanged
        {"[Other]\nQJNTimeQuantum=30\n", 5},                                       // other section: unchanged
        {"[Net]\nQJNTimeQuantum=0\n", 1},    {"[Net]\nQJNTimeQuantum=99999999999999\n", 1000},
    };
    for (const Case& c : cases)
    {
        // The quantum is shared by the whole process. Without this reset the empty value would be
        // checked against the 12 left by the case before it.
        QJN_Net_Settings::set_time_quantum_ms(QJN_Net_Settings::default_time_quantum_ms);
        load_time_quantum_from(c.text);
        EXPECT_EQ(c.expected, QJN_Net_Settings::time_quantum_ms()) << c.text;
    }
    // The last case left 1000, so a load that fell back to the default would show up as 5.
    QJN_Net_Settings::load_time_quantum(ESL_INI_File());
    EXPECT_EQ(1000, QJN_Net_Settings::time_quantum_ms()) << "no config.ini changes nothing";
    // Put back for the tests that run later in the same process.
    QJN_Net_Settings::set_time_quantum_ms(QJN_Net_Settings::default_time_quantum_ms);
}

// "config.ini" is read once, at the program's start; a server made later
// takes the quantum from there, and never reads the file again.
TEST(QJN_Time_Quantum, AServerReadsNoConfigIniOfItsOwn)
{
    Temp_Folder folder("pemtor-quantum-");
    // The file says 77 and the loaded text 9, so a server that read the file would give itself
    // away.
    std::ofstream(folder.path() + "/config.ini") << "[Net]\nQJNTimeQuantum=77\n";
    load_time_quantum_from("[Net]\nQJNTimeQuantum=9\n");
    {
        const Working_Folder there(folder.path());
        // Declared before the server, which holds a pointer to it, and so destroyed after it.
        Collecting_RPC_Server rpc;
        QJN_Srv server("pemtor:quantum", 10, &rpc, QJN_address_resolver(), 60000, 250000);
    }
    EXPECT_EQ(QJN_Net_Settings::time_quantum_ms(), 9);
    QJN_Net_Settings::set_time_quantum_ms(QJN_Net_Settings::default_time_quantum_ms);
}

// Counts its living instances, so a test can see whether the queue released a handle it was given.
class Counted_Handle : public QJN_handle
{
public:
    explicit Counted_Handle(int* alive) : QJN_handle(T_Mem_Local), alive_(alive) { ++*alive_; }
    ~Counted_Handle() override { --*alive_; }
    QJN_delivery_handle* cast_QJN_delivery_handle() override { return nullptr; }

private:
    int* alive_;
};

TEST(QJN_Request_Queue, StoppedServerAnswersNotConnectedAndGivesUpHandles)
{
    int wakes = 0;
    QJN_Request_Queue queue([&] { ++wakes; });
    int alive = 0;
    intptr_t answer = 0;
    // send returns only with the answer, so it needs a thread of its own while the main thread
    // closes the queue.
    std::thread caller([&] {
        t_extern_req request;
        request.code = eec_add_handle;
        request.handle = new Counted_Handle(&alive);
        answer = queue.send(std::move(request));
    });
    // The request must be queued before the close; if it came later it would take the path of the
    // late request below.
    while (!queue.pending())
        std::this_thread::yield();
    queue.close();
    // The join also makes the plain variables answer and alive readable here, as the caller thread
    // wrote or changed them.
    caller.join();
    EXPECT_EQ(-ENOTCONN, answer);
    EXPECT_EQ(0, alive) << "the queued handle was released";

    t_extern_req late;
    late.code = eec_add_handle;
    late.handle = new Counted_Handle(&alive);
    EXPECT_EQ(-ENOTCONN, queue.send(std::move(late)));
    EXPECT_EQ(0, alive);
    // Only the first request woke the server; the one sent after the close was refused without a
    // wake.
    EXPECT_EQ(1, wakes);
}

TEST(QJN_Request_Queue, AnswersReachTheirCallersInOrder)
{
    // The wake callback does nothing because the server thread calls process in a loop until it
    // has answered twice.
    QJN_Request_Queue queue([] {});
    std::thread server([&] {
        int answered = 0;
        while (answered < 2)
            queue.process([&](t_extern_req& request, intptr_t& result) {
                // Ten times the id ties each answer to its request: 4 gives 40 and 7 gives 70.
                result = request.handle_id * 10;
                ++answered;
                return true;
            });
    });
    t_extern_req first;
    first.code = eec_has_handle;
    first.handle_id = 4;
    // Copied before first is moved into the queue below.
    t_extern_req second = first;
    second.handle_id = 7;
    EXPECT_EQ(40, queue.send(std::move(first)));
    EXPECT_EQ(70, queue.send(std::move(second)));
    server.join();
}

class Check_Handle : public QJN_event_handle_check
{
public:
    Check_Handle() : QJN_event_handle_check(T_Tunnel, -1, true) {}
    QJN_delivery_handle* cast_QJN_delivery_handle() override { return nullptr; }
    int handle_input(int&, int) override { return 0; }
    int handle_output(int&, int) override { return 0; }
    int handle_connected() override { return 0; }
};

TEST(QJN_Activity_List, MostRecentFirstOldestLast)
{
    // The member pointer tells the list which link inside the handles to use, so the handles carry
    // their own places in it.
    QJN_activity_list list(&QJN_event_handle_check::input_activity_link);
    Check_Handle a, b, c;
    list.move_to_front(&a);
    list.move_to_front(&b);
    list.move_to_front(&c);
    // Moving a handle already in the list only changes its place: c, b, a becomes a, c, b. prev
    // goes towards the front, so from b it reaches c.
    list.move_to_front(&a);
    EXPECT_EQ(&a, list.front());
    EXPECT_EQ(&b, list.back());
    EXPECT_EQ(&c, list.prev(&b));
    list.remove(&b);
    EXPECT_EQ(&c, list.back());
    EXPECT_FALSE(list.contains(&b));
    // The handles are destroyed before the list, being declared after it; with all of them
    // removed, it keeps no pointer to one that is gone.
    list.remove(&a);
    list.remove(&c);
    EXPECT_EQ(nullptr, list.front());
    EXPECT_EQ(nullptr, list.back());
}

} // namespace
