// Something a test starts outside itself (a database server, a sound server)
// that must go with it: a process of its own runs a shell command once the
// object ends, or once the test program ends however it ends, killed too.
// The guard stands before the start: its command ends whatever the start
// made by then, a start still running included. A fork of the program that
// runs on does not hold it: its watch ends with the program, and the
// command finds such forks by the guard's channel (EXIT_GUARD_CHANNEL in
// scripts/lib/exit_guard.bash). It stands outside the
// program's process tree and session: a test runner that kills the tree on
// a timeout, or a signal to the group, leaves it to its work.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

class Exit_Guard
{
public:
    struct Outcome
    {
        int status = -1;    // as waitpid gives it; -1 when the program did not run
        std::string output; // standard output and error
    };

    Exit_Guard() = default;
    // Runs the command, through the guard when it started, else here.
    ~Exit_Guard();
    Exit_Guard(const Exit_Guard&) = delete;
    Exit_Guard& operator=(const Exit_Guard&) = delete;

    // Starts the guard for a bash command, with the arguments as $1, $2, ...
    // Once only, before anything it must end is made.
    void start(const std::string& command, const std::vector<std::string>& arguments = {});
    // Makes a fresh folder of this user's, root/prefix and six random
    // characters (mode 0700 unless another is given), and gives it to the
    // command as an argument after the others, folders in the order they
    // were made. The guard knows its name before it is made, so a program
    // killed at any moment leaves none the command does not get. Empty when
    // none could be made (or the guard was not started).
    std::string make_folder(const std::string& root, const std::string& prefix, mode_t mode = 0700);
    // Runs a program (absolute path) to its end, its input empty. It runs in
    // a process group of its own, which the guard kills before its command
    // when this program is killed meanwhile: a start cut short goes on with
    // nothing. The output is all the program wrote, and what its children
    // wrote until it ended.
    Outcome run(const std::vector<std::string>& argv);

    // A fresh name for a guard's mark, an environment variable no other
    // guard uses ("PEMTOR_GUARD_" and random letters and digits): a program
    // that sets it once its guard has started hands it to whatever it starts
    // from then on, however deep, and the guard's command finds them by it
    // (processes_marked in scripts/lib/processes.bash) and no stranger.
    static std::string new_mark();

    // Leaves the command to the guard, which runs it once this program (and
    // any fork of it) has let go, or once this program has ended, a fork of
    // it holding on or not, without waiting for it here: for what has ended
    // here already, the command only checks.
    void let_go();

private:
    void tell(char kind, const std::string& text);
    bool spawn(int watched) const;

    std::vector<std::string> argv_;
    std::vector<std::string> folders_;
    pid_t owner_ = -1; // the process that started the guard; a fork of it only lets go
    int write_end_ = -1;
};
