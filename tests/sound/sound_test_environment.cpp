// The sound tests run with the base library up: the engine is a singleton,
// the mixing thread an ESL_Thread, and every file logs through a debug group.
#include <gtest/gtest.h>

#include "esl/esl_object_manager.h"

namespace {

class Sound_Test_Environment : public ::testing::Environment
{
public:
    void SetUp() override { ESL_Object_Manager::init(); }
    void TearDown() override { ESL_Object_Manager::term(); }
};

const ::testing::Environment* const sound_environment = ::testing::AddGlobalTestEnvironment(new Sound_Test_Environment);

} // namespace
