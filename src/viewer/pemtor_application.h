// The viewer program's entry: brings the process-wide services up, signs the
// user in (with the connect dialog, or without it when the command line names
// the address and the login), runs the main window under Qt's event loop, and
// takes everything down again in a fixed order.
#pragma once

namespace Pemtor {

// Runs the whole program on the calling thread, which becomes the GUI
// thread, and returns the exit code: the event loop's result after a sign-in,
// 1 when the sign-in failed or was cancelled or the run failed. The value of
// a "password=" argument is overwritten in argv once it has been read.
int runPemtor(int argc, char** argv);

}  // namespace Pemtor
