/*
 * Throws a class derived from YException and catches it as the base, by reference, to check that
 * the message given in the derived constructor arrives.
 */
#include "support/app/y_exception.h"

#include <gtest/gtest.h>

namespace {

class DerivedException : public YException
{
public:
    DerivedException() : YException(QStringLiteral("link refused")) {}
};

} // namespace

TEST(YExceptionTest, DerivedExceptionsAreCaughtWithTheirMessage)
{
    try
    {
        throw DerivedException();
    }
    catch (const YException& exception)
    {
        EXPECT_EQ(QStringLiteral("link refused"), exception.message());
    }
}
