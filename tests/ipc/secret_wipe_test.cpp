// Records that can hold a secret leave no copy behind: every buffer a call
// carrying one went through is zero once the call returns, and the free pass
// wipes secret texts and bytes before it frees them. Calls without secrets
// keep the buffers as they are, so they cost nothing extra.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "esl/esl_os.h"
#include "fakes/served_socket_pair.h"
#include "fakes/test_servants.h"
#include "ipc_test/ipcgen_test_types.h"
#include "xrpc/xdr_stream_free.h"
#include "xrpc/xrpc_tcp_client_connection.h"
#include "xrpc/xrpc_tcp_stream.h"

namespace {

static_assert(t_login_info::has_secret && t_login_result::has_secret && IPC_Pemtor::CLNT_UI_MySQL_Login::has_secret);
static_assert(IPC_Test::Test_Login::has_secret && !IPC_Test::Test_Notice::has_secret);

struct Range
{
    const unsigned char* data;
    size_t size;
};

bool all_zero(const Range& range)
{
    return std::all_of(range.data, range.data + range.size, [](unsigned char byte) { return byte == 0; });
}

// Passes everything on and remembers the buffers the bytes came from and went
// to: the connection's own, which outlive the call.
class Watching_Socket : public XRPC_TCP_Socket
{
public:
    explicit Watching_Socket(XRPC_TCP_Socket* inner) : inner_(inner) {}

    size_t read(void* destination, size_t n) override
    {
        const size_t count = inner_ ? inner_->read(destination, n) : 0;
        buffers.push_back({static_cast<unsigned char*>(destination), count});
        return count;
    }
    // Only record markers and headers come this way, into the caller's stack.
    void read_exact(void* destination, size_t n) override { inner_->read_exact(destination, n); }
    void write(const void* source, size_t n) override
    {
        if (inner_)
            inner_->write(source, n);
        buffers.push_back({static_cast<const unsigned char*>(source), n});
    }
    void mark_sensitive() override { sensitive = true; }

    std::vector<Range> buffers;
    bool sensitive = false;

private:
    XRPC_TCP_Socket* inner_;
};

class Secret_Wipe : public ::testing::Test
{
protected:
    File_RW_Servant file_rw;
    UI_Update_Servant ui_update;
    Pemtor_Servant pemtor;
    Pemtor_Notify_Servant notify;
    VR_Manager_Servant vrm;
    App_Management_Servant sc;
    Installed_Servants installed{&file_rw, &ui_update, &pemtor, &notify, &vrm, &sc};
    Served_Socket_Pair pair{&IPC_Pemtor_module};
    Watching_Socket socket{pair.client_socket()};
    XRPC_TCP_Client_Connection connection{&socket};
    IPC_Pemtor::Pemtor_client_stub stub{&connection};
};

TEST_F(Secret_Wipe, TheSignInRequestLeavesNoBufferHoldingIt)
{
    t_login_info info{};
    std::strcpy(info.Login, "demo");
    std::strcpy(info.Password, "hunter2-secret");
    t_login_result result{};
    stub.login(&result, &info);

    EXPECT_EQ(pemtor.login_password, "hunter2-secret");
    EXPECT_TRUE(socket.sensitive);
    ASSERT_GE(socket.buffers.size(), 2u); // the request out, the reply in
    for (const Range& buffer : socket.buffers)
        EXPECT_TRUE(all_zero(buffer)) << buffer.size << " bytes";
}

TEST_F(Secret_Wipe, TheReplyCarryingTheDatabasePasswordLeavesNoBufferHoldingIt)
{
    IPC_Pemtor::CLNT_UI_MySQL_Login account{};
    stub.get_mysql_login(&account);

    EXPECT_STREQ(account.Password, "db-password");
    ASSERT_GE(socket.buffers.size(), 2u);
    for (const Range& buffer : socket.buffers)
        EXPECT_TRUE(all_zero(buffer)) << buffer.size << " bytes";
}

TEST_F(Secret_Wipe, ACallWithoutSecretsLeavesItsBuffersAlone)
{
    CallRecProfileSubscribeRequest request{};
    request.id = {5, 6};
    request.subscribe = true;
    EXPECT_TRUE(stub.subscribe_to_call_rec_profile_notification(&request));

    EXPECT_FALSE(socket.sensitive);
    ASSERT_GE(socket.buffers.size(), 2u);
    for (const Range& buffer : socket.buffers)
        EXPECT_FALSE(all_zero(buffer)) << buffer.size << " bytes";
}

// The stream's own fragment buffer, which the connection gathers from.
TEST(Secret_Wipe_Stream, ASensitiveStreamWipesEachFragmentOnceSent)
{
    for (const bool sensitive : {true, false})
    {
        SCOPED_TRACE(sensitive);
        Watching_Socket socket(nullptr);
        XRPC_TCP_Stream stream(&socket);
        if (sensitive)
            stream.mark_sensitive();
        IPC_Test::Test_Login login{};
        std::strcpy(login.Password, "hunter2-secret");
        IPC_Test::XDR_Test_Login(stream.output_coder(), &login);
        stream.end_of_record();
        ASSERT_EQ(socket.buffers.size(), 1u);
        EXPECT_EQ(all_zero(socket.buffers[0]), sensitive);
    }
}

// Notes the bytes of each text and block as the free pass is about to free it.
class Watching_Free : public XDR_StreamFree
{
public:
    void XDR_string(char** text, ESL_UINT32 maximum) override
    {
        if (*text)
            seen.emplace_back(*text, std::strlen("hunter2"));
        XDR_StreamFree::XDR_string(text, maximum);
    }
    void XDR_bytes(char** data, ESL_UINT32* length, ESL_UINT32 maximum) override
    {
        if (*data)
            seen.emplace_back(*data, *length);
        XDR_StreamFree::XDR_bytes(data, length, maximum);
    }
    std::vector<std::string> seen;
};

char* owned_text(const char* text)
{
    char* copy = static_cast<char*>(ESL_OS::alloc(std::strlen(text) + 1));
    std::strcpy(copy, text);
    return copy;
}

TEST(Secret_Wipe_Free, TheFreePassWipesSecretTextsAndBytesButNoOthers)
{
    Test_Texts texts{};
    texts.limited = owned_text("hunter2");
    texts.password = owned_text("hunter2");
    texts.block = {7, owned_text("hunter2")};
    texts.key = {7, owned_text("hunter2")};
    Watching_Free stream;
    XDR_Test_Texts(&stream, &texts);

    const std::string wiped(7, '\0');
    // In field order: limited, block, password, key (the empty fields free nothing).
    ASSERT_EQ(stream.seen.size(), 4u);
    EXPECT_EQ(stream.seen[0], "hunter2");
    EXPECT_EQ(stream.seen[1], "hunter2");
    EXPECT_EQ(stream.seen[2], wiped);
    EXPECT_EQ(stream.seen[3], wiped);
    EXPECT_EQ(texts.password, nullptr);
}

} // namespace
