// The support tests run with the base library up: the fatal assertions and
// the debug groups they reach need it.
#include <gtest/gtest.h>

#include "esl/esl_object_manager.h"

namespace {

class Support_Test_Environment : public ::testing::Environment
{
public:
    void SetUp() override { ESL_Object_Manager::init(); }
    void TearDown() override { ESL_Object_Manager::term(); }
};

const ::testing::Environment* const support_environment =
    ::testing::AddGlobalTestEnvironment(new Support_Test_Environment);

} // namespace
