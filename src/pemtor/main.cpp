// The viewer program: everything it does lives in the viewer library, so
// tests can run the same entry in-process.
#include <utility>

#include "support/app/termination_signals.h"
#include "viewer/windows/pemtor_application.h"

int main(int argc, char** argv)
{
    // First of all: a SIGINT, SIGTERM or SIGHUP that comes while the program
    // loads ends it at once, whatever the load waits on, as one in its last
    // steps does.
    TerminationSignals::handleForProgram();
    // Before anything else, so that the command line shows the password to
    // nobody for longer than the program's loading takes.
    QString password = Pemtor::takePasswordArgument(argc, argv);
    return Pemtor::runPemtor(argc, argv, std::move(password));
}
