/*
 * Answers questions about name=value parameters from a list of arguments that programArguments()
 * copies afresh each time: the one given to setCommandLineArguments(), otherwise the application
 * object's. Lookups by name and setParameter() leave the matching to parseParameter(), so they
 * agree on what counts as a parameter. takeParameterValue() stands apart: it works on the raw argv
 * and does its own byte comparison, and it has to run before other code copies the value if no
 * copy is to remain.
 */
#include "support/app/command_line_parameters.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string.h>

#include <QCoreApplication>

#include "esl/esl_assert.h"

namespace {

std::mutex arguments_mutex;
// No value differs from an empty list: an empty list, once given, still keeps the application
// object's arguments out. Guarded by arguments_mutex.
std::optional<QStringList> given_arguments;

// The arguments without the program path.
QStringList programArguments()
{
    QStringList arguments;
    bool given = false;
    {
        std::lock_guard<std::mutex> guard(arguments_mutex);
        given = given_arguments.has_value();
        if (given)
            arguments = *given_arguments;
    }
    // With no list given and no application object yet, the list stays empty, so lookups find
    // nothing.
    if (!given && QCoreApplication::instance())
        arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    return arguments;
}

} // namespace

bool parseParameter(const QString& argument, const QString& name, const QString& separator, QString* value)
{
    if (argument.isEmpty() || name.isEmpty() || separator.isEmpty())
        return false;
    // Only the first separator counts: "size=a=b" with "=" has it at 4, which gives the name
    // "size" and the value "a=b". A name that itself contains the separator can therefore not
    // match.
    const qsizetype at = argument.indexOf(separator, 0, Qt::CaseSensitive);
    if (at < 0 || argument.left(at) != name)
        return false;
    if (value)
        *value = argument.mid(at + separator.size());
    return true;
}

QString getParameterValue(const QString& name, const QString& separator)
{
    QString value;
    for (const QString& argument : programArguments())
    {
        if (parseParameter(argument, name, separator, &value))
            return value;
    }
    return QString();
}

bool hasParameter(const QString& name, const QString& separator)
{
    for (const QString& argument : programArguments())
    {
        if (argument == name || parseParameter(argument, name, separator))
            return true;
    }
    return false;
}

QString getParameterValueOr(const QString& name, const QString& separator, const QString& defaultValue)
{
    // A bare name counts as present, so it gives the null text of getParameterValue(), not the
    // default.
    return hasParameter(name, separator) ? getParameterValue(name, separator) : defaultValue;
}

bool hasArgument(const QString& text)
{
    return programArguments().contains(text, Qt::CaseSensitive);
}

void getParameters(QStringList* parameters)
{
    ESL_ASSERT(parameters);
    *parameters = programArguments();
}

void addArgument(QStringList* args, const QString& argument)
{
    ESL_ASSERT(args);
    if (!args->contains(argument, Qt::CaseSensitive))
        args->append(argument);
}

void setParameter(QStringList* args, const QString& name, const QString& separator, const QString& value)
{
    ESL_ASSERT(args);
    const QString text = name + separator + value;
    for (QString& element : *args)
    {
        if (parseParameter(element, name, separator))
        {
            element = text;
            return;
        }
    }
    args->append(text);
}

QString takeParameterValue(int argc, char** argv, const char* name, const char* separator)
{
    ESL_ASSERT(argv && name && separator);
    const std::string prefix = std::string(name) + separator;
    QString value;
    bool found = false;
    for (int i = 1; i < argc; ++i)
    {
        char* argument = argv[i];
        if (!argument || std::strncmp(argument, prefix.c_str(), prefix.size()) != 0)
            continue;
        char* text = argument + prefix.size();
        const size_t length = std::strlen(text);
        // Not fromLocal8Bit, which is the same on Linux but leaves a copy of
        // the text in a buffer of its own that it frees without wiping.
        if (!found)
            value = QString::fromUtf8(text, static_cast<qsizetype>(length));
        found = true;
        // The value already has its own decoded copy, so the wipe cannot reach it. "key=abc" is
        // left as "key=" followed by zero bytes, and the loop goes on so that repeats are wiped
        // too.
        explicit_bzero(text, length);
    }
    return value;
}

void setCommandLineArguments(const QStringList& arguments)
{
    std::lock_guard<std::mutex> guard(arguments_mutex);
    given_arguments = arguments;
}
