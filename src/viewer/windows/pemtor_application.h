// The viewer program's entry: brings the process-wide services up, signs the
// user in (with the connect dialog, or without it when the command line names
// the address and the login), runs the main window under Qt's event loop, and
// takes everything down again in a fixed order.
#pragma once

#include <QString>

namespace Pemtor {

// Takes the password out of the command line: returns the value of the first
// "password=" argument and overwrites the values in argv, so that the
// process's command line (readable by other users) never shows it for long.
// The program calls it first thing, before any thread or library sees argv.
QString takePasswordArgument(int argc, char** argv);

// Runs the whole program on the calling thread, which becomes the GUI
// thread, and returns the exit code: the event loop's result after a sign-in,
// 1 when the sign-in failed or was cancelled or the run failed. The password
// fills the connect dialog; this form takes it from argv itself.
int runPemtor(int argc, char** argv);
// The same with the password already taken out of argv.
int runPemtor(int argc, char** argv, QString password);

} // namespace Pemtor
