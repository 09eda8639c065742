// Every base library test runs with the object manager up; a test that needs
// it down or restarted calls term()/init() itself and restores the state.
#include <gtest/gtest.h>

#include "esl/esl_object_manager.h"

namespace {

class ESL_Test_Environment : public ::testing::Environment
{
public:
    void SetUp() override { ESL_Object_Manager::init(); }
    void TearDown() override { ESL_Object_Manager::term(); }
};

const ::testing::Environment* const esl_environment = ::testing::AddGlobalTestEnvironment(new ESL_Test_Environment);

} // namespace
