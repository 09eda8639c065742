/*
 * Prints a warning with the type's name, then the back-trace leading to the call.
 */
#include "esl/esl_singleton.h"

#include "esl/esl_os.h"

void esl_singleton_report_leak(const char* type_name)
{
    ESL_OS::warn("ESL_Singleton<%s>::create_instance(), Object manager is down, this instance will leak :(\n",
                 type_name);
    ESL_OS::print_backtrace();
}
