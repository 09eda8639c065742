// Every network test runs with the object manager up, so that the debug
// groups the sockets and the poll set log through exist.
#include <gtest/gtest.h>

#include "esl/esl_object_manager.h"

namespace {

class Net_Test_Environment : public ::testing::Environment
{
public:
    void SetUp() override { ESL_Object_Manager::init(); }
    void TearDown() override { ESL_Object_Manager::term(); }
};

const ::testing::Environment* const net_environment = ::testing::AddGlobalTestEnvironment(new Net_Test_Environment);

} // namespace
