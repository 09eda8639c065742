// The application-address query against a served application-management
// interface: ready, not ready, empty and unknown entries, failures.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "fakes/served_socket_pair.h"
#include "fakes/test_servants.h"
#include "ipc/qj_app_address.h"

namespace {

// What became of a device after the query destroyed it.
struct Device_Trace
{
    // Set by the device's destructor. The trace lives outside the device, so a test can still read
    // it after the query has taken the device and destroyed it.
    bool destroyed = false;
    IP_Addr connected_host;
    ESL_UINT16 connected_port = 0;
};

// A socket device over a given byte socket, connected to a fixed peer.
class Fake_SC_Device : public QJ_Socket_Device
{
public:
    // Owns neither pointer: the socket and the trace must outlive the device. A null trace records
    // nothing. A null socket suits tests where the query stops before bytes move, since reads and
    // writes go straight to it.
    Fake_SC_Device(XRPC_TCP_Socket* socket, const IP_Addr& peer, Device_Trace* trace = nullptr, bool connects = true)
        : socket_(socket), peer_(peer), trace_(trace), connects_(connects)
    {}
    ~Fake_SC_Device() override
    {
        if (trace_)
            trace_->destroyed = true;
    }

    bool connect(const IP_Addr& host, ESL_UINT16 port) override
    {
        if (trace_)
        {
            trace_->connected_host = host;
            trace_->connected_port = port;
        }
        // The target is noted before the answer is given, so a refused connection still shows
        // where the query tried to go.
        return connects_;
    }
    int error() const override { return -ECONNREFUSED; }
    IP_Addr peer_address() const override { return peer_; }
    size_t read(void* destination, size_t n) override { return socket_->read(destination, n); }
    void read_exact(void* destination, size_t n) override { socket_->read_exact(destination, n); }
    void write(const void* source, size_t n) override { socket_->write(source, n); }

private:
    XRPC_TCP_Socket* socket_;
    IP_Addr peer_;
    Device_Trace* trace_;
    bool connects_;
};

const IP_Addr controller = IP_Addr::v4(0x0A010203, 7100);

class QJ_App_Address : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The controller's own entry has to be ready too, or the query stops at it before looking
        // at the application. Status 9 counts as ready in these tests and 8 does not.
        set_entry(AT_SC, 9, 4, 7100);
        set_entry(AT_VRM, 9, 4, 7149);
    }

    void set_entry(int type, ESL_INT32 status, ESL_INT32 version, ESL_UINT16 port)
    {
        // The type indexes the list directly, so it must be a real entry. Types outside the list
        // go to ask() alone.
        IPC_SC::t_app_reg_info& entry = sc.app_list.apps[type];
        entry.status = status;
        entry.address.endpoint.addr.version = version;
        entry.address.endpoint.addr.ip4 = 0xC0A80001;
        entry.address.endpoint.port = port;
    }

    ESL_INT32 ask(int type)
    {
        // Each call gets a new device over the same served socket. The answer lands in the
        // fixture's address and port, which keep their values until the next call writes them.
        Fake_SC_Device device(pair.client_socket(), controller);
        return qjGetAppAddress(&device, static_cast<t_app_type>(type), &address, &port);
    }

    App_Management_Servant sc;
    // Takes the address of sc, so sc must be declared first. Members are destroyed in reverse,
    // which ends the socket pair before the servants.
    Installed_Servants installed{nullptr, nullptr, nullptr, nullptr, nullptr, &sc};
    Served_Socket_Pair pair{&IPC_SC_module};
    IP_Addr address;
    ESL_UINT16 port = 0;
};

TEST_F(QJ_App_Address, ReadyApplicationIsReachedOnTheControllersHost)
{
    EXPECT_EQ(ask(AT_VRM), QJ_APP_ADDRESS_FOUND);
    // The entry's own address (192.168.0.1) only has to be there.
    EXPECT_EQ(address.version, 4);
    EXPECT_EQ(address.v4_address(), 0x0A010203u);
    EXPECT_EQ(port, 7149);
}

struct Entry_Case
{
    ESL_INT32 controller_status;
    ESL_INT32 app_status;
    ESL_INT32 version;
    ESL_UINT16 port;
    ESL_INT32 expected;
};

TEST_F(QJ_App_Address, EntriesThatAreNotReadyOrEmptyGiveNoAddress)
{
    // A zero port or a zero version makes an entry empty. Status 8 on either side means not ready,
    // and the all-zero row shows that readiness is judged before emptiness.
    const Entry_Case cases[] = {
        {9, 9, 4, 0, QJ_APP_ADDRESS_NONE},         {9, 9, 0, 7149, QJ_APP_ADDRESS_NONE},
        {9, 8, 4, 7149, QJ_APP_ADDRESS_NOT_READY}, {8, 9, 4, 7149, QJ_APP_ADDRESS_NOT_READY},
        {0, 0, 0, 0, QJ_APP_ADDRESS_NOT_READY},    {9, 9, 6, 7149, QJ_APP_ADDRESS_FOUND},
    };
    for (const Entry_Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.controller_status << " " << c.app_status << " " << c.version << " "
                                        << c.port);
        sc.app_list.apps[AT_SC].status = c.controller_status;
        set_entry(AT_VRM, c.app_status, c.version, c.port);
        // Clears what an earlier row may have left, so the check below proves that a query without
        // an address leaves the port alone.
        port = 0;
        EXPECT_EQ(ask(AT_VRM), c.expected);
        if (c.expected != QJ_APP_ADDRESS_FOUND)
        {
            EXPECT_EQ(port, 0);
        }
    }
}

TEST_F(QJ_App_Address, TypesOutsideTheListHaveNoAddress)
{
    for (int type : {-1, static_cast<int>(AT_TOTAL), 1000})
        EXPECT_EQ(ask(type), QJ_APP_ADDRESS_NONE) << type;
    // The controller's own readiness still comes first.
    sc.app_list.apps[AT_SC].status = 1;
    EXPECT_EQ(ask(AT_TOTAL), QJ_APP_ADDRESS_NOT_READY);
}

TEST(QJ_App_Address_Failures, ControllerThatHangsUpIsAFailedRequest)
{
    int descriptors[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, descriptors), 0);
    // The far end is gone before the query starts, so no reply can arrive.
    close(descriptors[1]);
    Fd_TCP_Socket socket(descriptors[0]);
    Fake_SC_Device device(&socket, controller);
    IP_Addr address;
    ESL_UINT16 port = 0;
    EXPECT_EQ(qjGetAppAddress(&device, AT_VRM, &address, &port), QJ_APP_ADDRESS_REQUEST_FAILED);
    close(descriptors[0]);
}

TEST(QJ_App_Address_Failures, UnreachableControllerIsAFailedRequestAndTheDeviceIsGone)
{
    Device_Trace trace;
    IP_Addr address;
    ESL_UINT16 port = 0;
    // This overload takes ownership of the device. The refused connection has to end the query, as
    // there is no socket behind the device to talk to.
    EXPECT_EQ(qjGetAppAddress(std::make_unique<Fake_SC_Device>(nullptr, controller, &trace, false), controller, AT_VRM,
                              &address, &port),
              QJ_APP_ADDRESS_REQUEST_FAILED);
    EXPECT_TRUE(trace.destroyed);
    EXPECT_EQ(trace.connected_port, 7100);
}

TEST_F(QJ_App_Address, ConnectingEntryPointAsksOnTheControllersPort)
{
    Device_Trace trace;
    // Port 0 here, yet the device is asked to connect to 7100: the query supplies the controller's
    // port itself.
    const IP_Addr host = IP_Addr::v4(0x0A010203, 0);
    EXPECT_EQ(qjGetAppAddress(std::make_unique<Fake_SC_Device>(pair.client_socket(), controller, &trace), host, AT_VRM,
                              &address, &port),
              QJ_APP_ADDRESS_FOUND);
    EXPECT_TRUE(trace.destroyed);
    EXPECT_EQ(trace.connected_host.v4_address(), 0x0A010203u);
    EXPECT_EQ(trace.connected_port, 7100);
    EXPECT_EQ(port, 7149);
}

TEST(QJ_App_Address_Death, OutPointersMustBeGiven)
{
    Fake_SC_Device device(nullptr, controller);
    IP_Addr address;
    ESL_UINT16 port = 0;
    // The second argument is matched against what the dying process prints, so the message has to
    // name the pointer that was null.
    EXPECT_DEATH(qjGetAppAddress(&device, AT_VRM, nullptr, &port), "address");
    EXPECT_DEATH(qjGetAppAddress(&device, AT_VRM, &address, nullptr), "port");
}

} // namespace
