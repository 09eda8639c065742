// Every RPC runtime test runs with the object manager up, so that the debug
// group the runtime logs through and the allocator's pools exist.
#include <gtest/gtest.h>

#include "esl/esl_object_manager.h"

namespace {

class XRPC_Test_Environment : public ::testing::Environment
{
public:
    void SetUp() override { ESL_Object_Manager::init(); }
    void TearDown() override { ESL_Object_Manager::term(); }
};

const ::testing::Environment* const xrpc_environment =
    ::testing::AddGlobalTestEnvironment(new XRPC_Test_Environment);

} // namespace
