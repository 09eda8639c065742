/*
 * Calls the work inside a try block and turns the outcome into a bool: true when it returned
 * normally, false after any exception, which is logged under the caller's name.
 */
#include "support/exec/command_guard.h"

#include <exception>

#include "esl/esl_debug_group.h"
#include "esl/esl_exception.h"
#include "support/logs/debug_text.h"
#include "support/app/y_exception.h"

ESL_DEBUG_GROUP(executers)

bool runGuarded(const std::function<void()>& work, const char* caller)
{
    // Typed handlers come first because each reads its message in its own way; the catch-all has
    // no message to log, yet still keeps the exception from leaving.
    try
    {
        work();
        return true;
    }
    catch (const ESL_Exception& exception)
    {
        ESL_DEBUG_PRINT(0, "%s -- command failed: %s\n", caller, exception.message());
    }
    catch (const YException& exception)
    {
        ESL_DEBUG_PRINT(0, "%s -- command failed: %s\n", caller, toLocalDebugText(exception.message()).constData());
    }
    catch (const std::exception& exception)
    {
        ESL_DEBUG_PRINT(0, "%s -- command failed: %s\n", caller, exception.what());
    }
    catch (...)
    {
        ESL_DEBUG_PRINT(0, "%s -- command failed with an unknown exception\n", caller);
    }
    return false;
}
