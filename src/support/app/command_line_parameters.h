// The program's command line read as name=value parameters, and the same
// matching rule applied to argument lists that a caller holds.
#pragma once

#include <QString>
#include <QStringList>

// True when the argument is the parameter `name`: its text before the first
// `separator` equals the name, letter case significant. The rest (further
// separators included) goes to `value` when one is given.
bool parseParameter(const QString& argument, const QString& name, const QString& separator, QString* value = nullptr);

// The value of the first argument that is the parameter; a null text when none is.
QString getParameterValue(const QString& name, const QString& separator);
// True when an argument is the bare name or the parameter.
bool hasParameter(const QString& name, const QString& separator);
// The default when hasParameter() is false, otherwise getParameterValue().
QString getParameterValueOr(const QString& name, const QString& separator, const QString& defaultValue);
// True when an argument equals the text exactly.
bool hasArgument(const QString& text);
// Every argument but the program path, in order.
void getParameters(QStringList* parameters);

// Appends the argument unless the list holds an equal one.
void addArgument(QStringList* args, const QString& argument);
// Replaces the first element that is the parameter by name, separator and
// value, or appends that text.
void setParameter(QStringList* args, const QString& name, const QString& separator, const QString& value);

// Takes the parameter's value out of the program's own argument vector: the
// value of the first argument that is the parameter is returned (a null text
// when none is) and the value bytes of every such argument are overwritten
// in place, name and separator left. The process's command line, which other
// users of the machine can read, then no longer shows a secret; called before
// any thread starts, none can see it either.
QString takeParameterValue(int argc, char** argv, const char* name, const char* separator);

// The arguments read above (program path first). Until this is called they
// are the application object's, after Qt has taken out its own options.
void setCommandLineArguments(const QStringList& arguments);
