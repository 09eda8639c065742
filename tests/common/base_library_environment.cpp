// Every test program runs with the base library up, as the application does:
// strings, mutexes, singletons and debug groups need the object manager. A
// test that needs it down or restarted calls term()/init() itself and
// restores the state.
#include <gtest/gtest.h>

#include "common/base_library_stop_hooks.h"
#include "esl/esl_object_manager.h"

namespace {

class Base_Library_Environment : public ::testing::Environment
{
public:
    void SetUp() override { ESL_Object_Manager::init(); }
    void TearDown() override
    {
        run_base_library_stop_hooks();
        ESL_Object_Manager::term();
    }
};

const ::testing::Environment* const base_library_environment =
    ::testing::AddGlobalTestEnvironment(new Base_Library_Environment);

} // namespace
