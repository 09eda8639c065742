// The viewer's tests run with the object manager up (singletons, debug
// groups) and one QApplication on the offscreen platform, so no display is
// needed and widgets can still be made.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "esl/esl_object_manager.h"

namespace {

class ViewerTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ESL_Object_Manager::init();
    application_ = std::make_unique<QApplication>(argc_, argv_);
  }
  // The file manager singleton is a QObject: it goes with the object manager,
  // before the application.
  void TearDown() override {
    ESL_Object_Manager::term();
    application_.reset();
  }

 private:
  int argc_ = 1;
  char name_[16] = "viewer_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

const ::testing::Environment* const viewerEnvironment = ::testing::AddGlobalTestEnvironment(new ViewerTestEnvironment);

}  // namespace
