// The media tests run with the object manager up: the decoders log through
// debug groups, which are singletons.
#include <gtest/gtest.h>

#include "esl/esl_object_manager.h"

namespace {

class MediaTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ESL_Object_Manager::init(); }
  void TearDown() override { ESL_Object_Manager::term(); }
};

const ::testing::Environment* const mediaEnvironment =
    ::testing::AddGlobalTestEnvironment(new MediaTestEnvironment);

}  // namespace
