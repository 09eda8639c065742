// Test programs that make widgets, pixmaps or Qt objects run with the object
// manager up (singletons, debug groups) and one QApplication on the offscreen
// platform, so no display is needed.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "esl/esl_object_manager.h"

namespace {

class QtApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ESL_Object_Manager::init();
        application_ = std::make_unique<QApplication>(argc_, argv_);
    }
    // Singletons that are QObjects go with the object manager, before the
    // application.
    void TearDown() override
    {
        ESL_Object_Manager::term();
        application_.reset();
    }

private:
    int argc_ = 1;
    char name_[16] = "pemtor_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

const ::testing::Environment* const qt_application_environment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace
