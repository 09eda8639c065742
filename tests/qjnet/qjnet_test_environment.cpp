// The network layer's tests run with the object manager up: handles, streams
// and the TLS layer use its singletons, mutexes and debug groups.
#include <gtest/gtest.h>
#include <csignal>

#include "esl/esl_object_manager.h"

namespace {

class QJNet_Test_Environment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A peer that goes away must not end the test program.
        std::signal(SIGPIPE, SIG_IGN);
        ESL_Object_Manager::init();
    }
    void TearDown() override { ESL_Object_Manager::term(); }
};

const ::testing::Environment* const qjnet_environment =
    ::testing::AddGlobalTestEnvironment(new QJNet_Test_Environment);

} // namespace
