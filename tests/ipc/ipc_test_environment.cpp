// The generated code logs and allocates through the base library, so every
// test runs with the object manager up.
#include <gtest/gtest.h>

#include "esl/esl_object_manager.h"

namespace {

class IPC_Test_Environment : public ::testing::Environment
{
public:
    void SetUp() override { ESL_Object_Manager::init(); }
    void TearDown() override { ESL_Object_Manager::term(); }
};

const ::testing::Environment* const ipc_environment = ::testing::AddGlobalTestEnvironment(new IPC_Test_Environment);

} // namespace
