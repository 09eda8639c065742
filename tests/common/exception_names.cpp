// GoogleTest names an exception that is not a std::exception only as
// "Unknown C++ exception". The project's exceptions carry their message
// outside std::exception, so this listener, which every test program has,
// adds the exception's type and message to such a failure. GoogleTest
// reports the failure from inside its catch, so the exception is still the
// current one while the listeners hear of it.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "esl/esl_exception.h"

namespace {

std::string demangled(const std::type_info* type)
{
    if (type == nullptr)
        return "an exception of unknown type";
    int status = 0;
    char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string result = status == 0 && name != nullptr ? name : type->name();
    std::free(name);
    return result;
}

// The exception being handled, by its thrown type, with the base library's
// message and, for an RPC failure, the operation that failed.
std::string describe_current_exception()
{
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return {};
    std::string text = demangled(abi::__cxa_current_exception_type());
    try
    {
        std::rethrow_exception(current);
    }
    catch (const XRPC_Error& error)
    {
        text += std::string(": \"") + error.message() + "\" in " + (error.where() ? error.where() : "(nowhere)");
    }
    catch (const ESL_Exception& error)
    {
        text += std::string(": \"") + error.message() + "\"";
    }
    catch (...)
    {}
    return text;
}

class Exception_Namer : public testing::EmptyTestEventListener
{
public:
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (!result.failed() || std::string(result.message()).rfind("Unknown C++ exception", 0) != 0)
            return;
        const std::string named = describe_current_exception();
        if (named.empty())
            return;
        std::printf("The exception: %s\n", named.c_str());
        std::fflush(stdout);
    }
};

const bool exception_namer_installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new Exception_Namer);
    return true;
}();

} // namespace
