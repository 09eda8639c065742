// The pemtor program as a user starts it, against the test peer: signing in
// from the command line, how each end of a session is told and the exit
// codes, and the password gone from the process's command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "esl/esl_object_manager.h"
#include "common/proc_file.h"
#include "pemtor_program_fixture.h"
#include "qjnet/tls/tls_pin_store.h"

namespace {

// Nothing listens here (the peers take addresses from 127.0.0.100 on).
const char* const silentAddress = "127.0.0.49";

// The program in a private folder of its own, as a user may install it, so
// that the folder beside it could stand in; its path, empty when it cannot
// be put there.
std::string privateProgramCopy(const std::string& folder)
{
    const std::string program = folder + "/pemtor";
    std::error_code failed;
    if (!std::filesystem::create_directory(folder, failed))
        return std::string();
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    std::filesystem::create_hard_link(PEMTOR_PROGRAM, program, failed);
    if (failed && !std::filesystem::copy_file(PEMTOR_PROGRAM, program, failed))
        return std::string();
    return program;
}

class PemtorProgramTest : public PemtorProgramFixture
{
protected:
    // The pin store works in the base library's strings: it runs up only for
    // the call, not while pemtor runs.
    bool pinCertificate(const std::string& address, const char* fingerprint) const
    {
        ESL_Object_Manager::init();
        bool stored;
        {
            ESL_String pinned;
            ESL_String error;
            stored = pinStore().store(address.c_str(), fingerprint, pinned, error) && pinned.compare(fingerprint) == 0;
        }
        ESL_Object_Manager::term();
        return stored;
    }
    std::string pinnedCertificate(const std::string& address) const
    {
        ESL_Object_Manager::init();
        std::string pinned;
        {
            ESL_String fingerprint;
            ESL_String problem;
            const TLS_Pin_Store::Lookup found = pinStore().lookup(address.c_str(), fingerprint, problem);
            EXPECT_NE(TLS_Pin_Store::Lookup::unreadable, found) << problem.c_str();
            if (found == TLS_Pin_Store::Lookup::found)
                pinned = fingerprint.c_str();
        }
        ESL_Object_Manager::term();
        return pinned;
    }
    TLS_Pin_Store pinStore() const { return TLS_Pin_Store(ESL_String((home() + "/.Yorvel/QJ Settings").c_str())); }
};

struct SessionEnd
{
    const char* name;
    const char* command; // to the peer, or null
    int signal;          // to pemtor when no command
    const char* box;     // empty: none
    int exitStatus;
};

// The notifications may arrive while the sign-in still runs: the window,
// once built, tells the user all the same. An end on an error it showed
// fails the run; an end the QJ system asked for, or a signal (the way closing
// the window ends it), does not. Each ends the session and leaves no
// temporary folder behind.
TEST_F(PemtorProgramTest, EachEndOfTheSessionIsToldOnceAndGivesItsExitStatus)
{
    const SessionEnd ends[] = {
        {"forced logout", "forced-logout pemtor:demo", 0,
         "information\tYou have been automatically logged out as a result of logging in from a different location\\n",
         0},
        {"user deleted", "user-deleted pemtor:demo", 0,
         "information\tYour account has been disabled by an Administrator.\\nPlease contact your System "
         "Administrator.",
         0},
        // Dropped while the sign-in still runs, the sign-in's own failure is told.
        {"connection lost", "fault drop-tunnel pemtor:demo", 0, "critical\t", 1},
        {"SIGINT", nullptr, SIGINT, "", 0},
        {"SIGTERM", nullptr, SIGTERM, "", 0},
        {"SIGHUP", nullptr, SIGHUP, "", 0},
    };
    for (const SessionEnd& end : ends)
    {
        SCOPED_TRACE(end.name);
        std::filesystem::remove(messageLog());
        std::unique_ptr<Child_Process> pemtor =
            startPemtor({"address=" + peer_->address(), "login=demo", "password=demo"});
        ASSERT_FALSE(peer_->output().wait_for_line("subscribed pemtor:demo to user notifications").empty());
        if (end.command)
            peer_->command(end.command);
        else
            ::kill(pemtor->pid(), end.signal);
        EXPECT_EQ(pemtor->wait_for_exit(), end.exitStatus);
        const std::vector<std::string> boxes = fileLines(messageLog());
        if (!*end.box)
            EXPECT_EQ(boxes, std::vector<std::string>{});
        else if (end.exitStatus == 0)
            EXPECT_EQ(boxes, std::vector<std::string>{end.box});
        else
            EXPECT_TRUE(!boxes.empty() && boxes.back().rfind(end.box, 0) == 0) << "ends on a critical box";
        if (!end.command)
            EXPECT_FALSE(peer_->output().wait_for_line("logout ").empty()) << "the session ended";
        EXPECT_EQ(instanceFolders(home() + "/.Yorvel/Temp"), std::vector<std::string>{});
    }
}

// Closes the descriptor at the end of the test.
struct Descriptor
{
    int fd;
    ~Descriptor() { ::close(fd); }
};

// What an earlier run left in the temporary folder goes at the start; the
// folder of a run still going (its lock held) stays.
TEST_F(PemtorProgramTest, AStartRemovesWhatEndedRunsLeftButNotWhatARunningOneHolds)
{
    const std::string temporary = home() + "/.Yorvel/Temp";
    for (const std::string& folder : {temporary + "/instance-ended", temporary + "/instance-running"})
    {
        ASSERT_TRUE(std::filesystem::create_directories(folder));
        ASSERT_TRUE(std::ofstream(folder + "/.lock"));
        ASSERT_TRUE(std::ofstream(folder + "/transcript.chat") << "a transcript\n");
    }
    std::filesystem::permissions(home() + "/.Yorvel", std::filesystem::perms::owner_all);
    std::filesystem::permissions(temporary, std::filesystem::perms::owner_all);
    const Descriptor runningLock{::open((temporary + "/instance-running/.lock").c_str(), O_RDWR | O_CLOEXEC)};
    ASSERT_EQ(::flock(runningLock.fd, LOCK_EX | LOCK_NB), 0);

    std::unique_ptr<Child_Process> pemtor = startPemtor({"address=" + peer_->address(), "login=demo", "password=demo"});
    ASSERT_FALSE(peer_->output().wait_for_line("subscribed pemtor:demo to user notifications").empty());
    const std::vector<std::string> whileRunning = instanceFolders(temporary);
    EXPECT_EQ(whileRunning.size(), 2u) << "pemtor's own folder and the running one's";
    EXPECT_EQ(std::count(whileRunning.begin(), whileRunning.end(), "instance-running"), 1);
    EXPECT_EQ(std::count(whileRunning.begin(), whileRunning.end(), "instance-ended"), 0);
    ::kill(pemtor->pid(), SIGTERM);
    EXPECT_EQ(pemtor->wait_for_exit(), 0);

    EXPECT_EQ(instanceFolders(temporary), std::vector<std::string>{"instance-running"});
    EXPECT_TRUE(std::filesystem::is_regular_file(temporary + "/instance-running/transcript.chat"));
}

struct StartFile
{
    const char* name;
    // Makes the fault in the home and working folders.
    void (*make)(const std::string& home, const std::string& work);
    const char* box; // %s: the working folder, %h: the home folder
};

// A config.ini that names ca.pem of the working folder as the CA file.
void nameTheCaFile(const std::string& work)
{
    std::ofstream(work + "/config.ini") << "[Net]\nTLSCAFile=" << work << "/ca.pem\n";
}

// A config.ini that names cert.pem and key.pem of the working folder as the
// certificate and its key; cert.pem holds a plain certificate.
void nameTheIdentityFiles(const std::string& work)
{
    std::ofstream(work + "/config.ini") << "[Net]\nTLSCertFile=" << work << "/cert.pem\nTLSKeyFile=" << work
                                        << "/key.pem\n";
    const std::string made = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
                             "-subj /CN=pemtor -keyout '" +
                             work + "/made.key' -out '" + work + "/cert.pem' >/dev/null 2>&1";
    EXPECT_EQ(std::system(made.c_str()), 0);
}

// The private settings folder, where pemtor keeps the certificate pins.
void makeSettingsFolder(const std::string& home)
{
    std::filesystem::create_directories(home + "/.Yorvel/QJ Settings");
    std::filesystem::permissions(home + "/.Yorvel", std::filesystem::perms::owner_all);
    std::filesystem::permissions(home + "/.Yorvel/QJ Settings", std::filesystem::perms::owner_all);
}

// A settings file, a CA file or the certificate pins that cannot be read
// would be taken for none, and pemtor would then trust the first certificate
// it sees; any of these files or the certificate and key it names, as a pipe,
// would hang it. The start ends with a box that names the file and the
// reason, at once (a run that hangs fails at the safety limit of its wait).
TEST_F(PemtorProgramTest, AFileReadAtStartThatCannotBeReadIsToldAndEndsWithOne)
{
    const StartFile files[] = {
        {"config.ini is a folder",
         [](const std::string&, const std::string& work) { std::filesystem::create_directory(work + "/config.ini"); },
         "critical\tPemtor cannot start:\\nCannot read the settings file '%s/config.ini': Is a directory"},
        // Its open would wait for a writer before any window shows.
        {"config.ini is a named pipe",
         [](const std::string&, const std::string& work) { ::mkfifo((work + "/config.ini").c_str(), 0600); },
         "critical\tPemtor cannot start:\\nCannot read the settings file '%s/config.ini': Not a regular file: a "
         "named pipe (FIFO)"},
        // Taken for none, it would leave the CA file it names unchecked.
        {"config.ini is a link to nothing",
         [](const std::string&, const std::string& work) {
             std::filesystem::create_symlink(work + "/qj.ini", work + "/config.ini");
         },
         "critical\tPemtor cannot start:\\nCannot read the settings file '%s/config.ini': A symbolic link to "
         "'%s/qj.ini', which does not exist"},
        {"config.ini is huge",
         [](const std::string&, const std::string& work) {
             std::ofstream(work + "/config.ini") << "[Net]\n";
             std::filesystem::resize_file(work + "/config.ini", std::uintmax_t{1} << 30);
         },
         "critical\tPemtor cannot start:\\nCannot read the settings file '%s/config.ini': Larger than 1 MiB, the "
         "most a settings file may hold"},
        {"the CA file named is a named pipe",
         [](const std::string&, const std::string& work) {
             nameTheCaFile(work);
             ::mkfifo((work + "/ca.pem").c_str(), 0600);
         },
         "critical\tPemtor cannot start:\\nCannot read the CA file '%s/ca.pem': Not a regular file: a named pipe "
         "(FIFO)"},
        // Their open, too, would wait for a writer before any window shows.
        {"the certificate file named is a named pipe",
         [](const std::string&, const std::string& work) {
             nameTheIdentityFiles(work);
             std::filesystem::remove(work + "/cert.pem");
             ::mkfifo((work + "/cert.pem").c_str(), 0600);
         },
         "critical\tPemtor cannot start:\\nCannot read the certificate file '%s/cert.pem': Not a regular file: a "
         "named pipe (FIFO)"},
        {"the key file named is a named pipe",
         [](const std::string&, const std::string& work) {
             nameTheIdentityFiles(work);
             ::mkfifo((work + "/key.pem").c_str(), 0600);
         },
         "critical\tPemtor cannot start:\\nCannot read the private key file '%s/key.pem': Not a regular file: a "
         "named pipe (FIFO)"},
        {"the pins are a named pipe",
         [](const std::string& home, const std::string&) {
             makeSettingsFolder(home);
             ::mkfifo((home + "/.Yorvel/QJ Settings/tls_pins").c_str(), 0600);
         },
         "critical\tPemtor cannot start:\\nCannot read the certificate pins '%h/.Yorvel/QJ Settings/tls_pins': Not "
         "a regular file: a named pipe (FIFO)"},
        {"the CA file named is missing", [](const std::string&, const std::string& work) { nameTheCaFile(work); },
         "critical\tPemtor cannot start:\\nCannot read the CA file '%s/ca.pem': No such file or directory"},
        {"the pins are a folder",
         [](const std::string& home, const std::string&) {
             makeSettingsFolder(home);
             std::filesystem::create_directory(home + "/.Yorvel/QJ Settings/tls_pins");
         },
         "critical\tPemtor cannot start:\\nCannot read the certificate pins '%h/.Yorvel/QJ Settings/tls_pins': Is a "
         "directory"},
    };
    for (const StartFile& file : files)
    {
        SCOPED_TRACE(file.name);
        std::filesystem::remove_all(home());
        std::filesystem::remove_all(work());
        std::filesystem::create_directory(home());
        std::filesystem::create_directory(work());
        std::filesystem::remove(messageLog());
        file.make(home(), work());
        std::string box = file.box;
        for (const auto& [mark, path] : {std::pair<std::string, std::string>{"%s", work()}, {"%h", home()}})
        {
            for (size_t at = box.find(mark); at != std::string::npos; at = box.find(mark, at + path.size()))
                box.replace(at, mark.size(), path);
        }

        std::unique_ptr<Child_Process> pemtor =
            startPemtor({"address=" + peer_->address(), "login=demo", "password=demo"});
        EXPECT_EQ(pemtor->wait_for_exit(), 1);
        EXPECT_EQ(fileLines(messageLog()), std::vector<std::string>{box});
    }
}

TEST_F(PemtorProgramTest, TheCommandLineHoldsNoPasswordWhileSignedIn)
{
    std::unique_ptr<Child_Process> pemtor = startPemtor({"address=" + peer_->address(), "login=demo", "password=demo"});
    ASSERT_FALSE(peer_->output().wait_for_line("subscribed pemtor:demo to user notifications").empty());
    const std::string commandLine = proc_file_text("/proc/" + std::to_string(pemtor->pid()) + "/cmdline");
    EXPECT_NE(commandLine.find("login=demo"), std::string::npos);
    EXPECT_NE(commandLine.find("password="), std::string::npos);
    EXPECT_EQ(commandLine.find("password=demo"), std::string::npos);
    peer_->command("forced-logout pemtor:demo");
    EXPECT_EQ(pemtor->wait_for_exit(), 0);
}

// The QJ system signs a user in once at a time. A second pemtor of the same
// user, with folders of its own but the same socket folder, is told so and
// ends with 1; the first goes on undisturbed: its database socket stays, no
// box appears, and only the forced logout that follows ends it.
TEST_F(PemtorProgramTest, ASecondInstanceOfTheSameUserIsRefusedAndTheFirstGoesOn)
{
    std::unique_ptr<Child_Process> first = startPemtor({"address=" + peer_->address(), "login=demo", "password=demo"});
    ASSERT_FALSE(peer_->output().wait_for_line("subscribed pemtor:demo to user notifications").empty());
    // The window opens the database after the sign-in: the socket shows then.
    const std::string socket = folder_.path() + "/pemtor/pemtor.sock.demo";
    for (int look = 0; look < 600 && !std::filesystem::is_socket(socket); ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::is_socket(socket));

    Child_Process::Options options = defaultOptions();
    const std::string secondHome = folder_.path() + "/second-home";
    ASSERT_TRUE(std::filesystem::create_directory(secondHome));
    options.environment["HOME"] = secondHome;
    options.environment["XDG_CONFIG_HOME"] = secondHome + "/.config";
    options.environment["PEMTOR_MESSAGE_LOG"] = folder_.path() + "/second-messages";
    std::unique_ptr<Child_Process> second =
        startPemtor({"address=" + peer_->address(), "login=demo", "password=demo"}, options);
    EXPECT_EQ(second->wait_for_exit(), 1);
    EXPECT_EQ(fileLines(folder_.path() + "/second-messages"),
              std::vector<std::string>{"critical\tYou are currently logged in using another instance of the Quib."});

    EXPECT_TRUE(std::filesystem::is_socket(socket));
    EXPECT_TRUE(fileLines(messageLog()).empty());
    peer_->command("forced-logout pemtor:demo");
    EXPECT_EQ(first->wait_for_exit(), 0);
    EXPECT_EQ(fileLines(messageLog()),
              std::vector<std::string>{"information\tYou have been automatically logged out as a result of logging in "
                                       "from a different location\\n"});
}

struct FailedSignIn
{
    const char* address;
    const char* login;
    const char* box;
};

TEST_F(PemtorProgramTest, AFailedAutomaticSignInShowsItsBoxAndEndsWithOne)
{
    const std::string peerAddress = peer_->address();
    const FailedSignIn failures[] = {
        {silentAddress, "demo", "critical\tCould not connect to QJ system\\n"},
        {peerAddress.c_str(), "rita", "critical\tQJ is in restricted mode. Please contact Administrator."},
    };
    for (const FailedSignIn& failure : failures)
    {
        SCOPED_TRACE(failure.login);
        std::filesystem::remove(messageLog());
        const std::string login = failure.login;
        std::unique_ptr<Child_Process> pemtor =
            startPemtor({std::string("address=") + failure.address, "login=" + login, "password=" + login});
        EXPECT_EQ(pemtor->wait_for_exit(), 1);
        EXPECT_EQ(fileLines(messageLog()), std::vector<std::string>{failure.box});
    }
}

// Without a runtime folder the database socket goes to a folder of ours in
// the temporary folder; what is in its way is told, and the run fails.
TEST_F(PemtorProgramTest, ADatabaseSocketFolderInTheWayIsToldAndEndsWithOne)
{
    const std::string temporary = folder_.path() + "/tmp";
    const std::string socketFolder = temporary + "/pemtor-" + std::to_string(::geteuid());
    ASSERT_TRUE(std::filesystem::create_directory(temporary));
    ASSERT_TRUE(std::ofstream(socketFolder) << "a file where the socket folder goes\n");
    Child_Process::Options options = defaultOptions();
    options.environment["TMPDIR"] = temporary;
    options.environment.erase("XDG_RUNTIME_DIR");
    options.unset_environment = {"XDG_RUNTIME_DIR"};

    std::unique_ptr<Child_Process> pemtor =
        startPemtor({"address=" + peer_->address(), "login=demo", "password=demo"}, options);
    EXPECT_EQ(pemtor->wait_for_exit(), 1);
    EXPECT_EQ(fileLines(messageLog()),
              std::vector<std::string>{"critical\tThe connection to the recording database cannot start:\\nSocket "
                                       "folder '" +
                                       socketFolder + "' is not a folder"});
    EXPECT_TRUE(std::filesystem::is_regular_file(socketFolder));
}

// Logs and pins stay where no other user can reach them, or the program does
// not run: nor may a folder above them let others move them away (a ".Yorvel"
// open to all, where the pins were renamed away, let an anonymous peer pass
// for the pinned system), nor a link on the way that leads nowhere. A folder
// refused is never replaced by the program's own folder, even a private one:
// the pins would be left behind, and the next start would take the address
// for one never pinned.
TEST_F(PemtorProgramTest, ASettingsFolderOthersCouldUseIsToldAndEndsWithOne)
{
    const std::string programFolder = folder_.path() + "/program";
    const std::string program = privateProgramCopy(programFolder);
    ASSERT_FALSE(program.empty());

    const std::string settings = home() + "/.Yorvel/QJ Settings";
    const std::string shared = folder_.path() + "/shared";
    const std::string openAbove = "', which group or others may write to (mode 0777)";
    const struct
    {
        const char* name;
        void (*make)(const std::string& home, const std::string& shared);
        std::string reason;
    } cases[] = {
        {"open settings folder",
         [](const std::string& home, const std::string&) {
             std::filesystem::permissions(home + "/.Yorvel/QJ Settings", std::filesystem::perms::all);
         },
         "'" + settings + "' is open to group or others (mode 0777)"},
        {"open .Yorvel",
         [](const std::string& home, const std::string&) {
             std::filesystem::permissions(home + "/.Yorvel", std::filesystem::perms::all);
         },
         "'" + settings + "' lies in '" + home() + "/.Yorvel" + openAbove},
        {"open temporary folder",
         [](const std::string& home, const std::string&) {
             std::filesystem::create_directory(home + "/.Yorvel/Temp");
             std::filesystem::permissions(home + "/.Yorvel/Temp", std::filesystem::perms::all);
         },
         "'" + home() + "/.Yorvel/Temp' is open to group or others (mode 0777)"},
        // .Yorvel was a link into a shared folder, from which its target was
        // renamed away.
        {".Yorvel a link that leads nowhere",
         [](const std::string& home, const std::string& shared) {
             std::filesystem::rename(home + "/.Yorvel", shared + "/.Yorvel");
             std::filesystem::create_directory_symlink(shared + "/.Yorvel", home + "/.Yorvel");
             std::filesystem::rename(shared + "/.Yorvel", shared + "/moved");
         },
         "'" + settings + "' lies in '" + home() + "/.Yorvel', a symbolic link that leads nowhere"},
        // .Yorvel leads through a link in an open folder, where another user
        // may have put it after renaming the first user's folder away: here
        // it leads back into the home, which passes.
        {".Yorvel behind a second link, in an open folder",
         [](const std::string& home, const std::string& shared) {
             std::filesystem::rename(home + "/.Yorvel", home + "/.real");
             std::filesystem::create_directory_symlink(home + "/.real", shared + "/u");
             std::filesystem::create_directory_symlink(shared + "/u", home + "/.Yorvel");
             std::filesystem::permissions(shared, std::filesystem::perms::all);
         },
         "'" + settings + "' lies in '" + shared + openAbove},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home());
        std::filesystem::remove_all(shared);
        std::filesystem::remove(messageLog());
        ASSERT_TRUE(std::filesystem::create_directories(settings));
        ASSERT_TRUE(std::filesystem::create_directory(shared));
        std::filesystem::permissions(home() + "/.Yorvel", std::filesystem::perms::owner_all);
        std::filesystem::permissions(settings, std::filesystem::perms::owner_all);
        c.make(home(), shared);

        Child_Process::Options options = defaultOptions();
        options.arguments = {"address=" + peer_->address(), "login=demo", "password=demo"};
        Child_Process pemtor(program, options);
        ASSERT_TRUE(pemtor.started());
        EXPECT_EQ(pemtor.wait_for_exit(), 1);
        EXPECT_EQ(fileLines(messageLog()),
                  std::vector<std::string>{"critical\tThere is no folder that only you can use for recordings, "
                                           "logs and certificate pins:\\n" +
                                           c.reason});
        EXPECT_FALSE(std::filesystem::exists(programFolder + "/Logs")) << "no folder stands in";
    }
}

// With HOME unset, empty or no absolute path (as a service or a cleared
// environment may start it), the home is the one the password database
// gives, as for a login: the folders are made there, not beside the program.
// The password database is the test's own, through nss_wrapper.
TEST_F(PemtorProgramTest, WithoutAnAbsoluteHomeTheHomeIsThePasswordDatabases)
{
    const std::string nssWrapper = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";
    if (!std::filesystem::exists(nssWrapper))
        GTEST_SKIP() << "needs nss_wrapper (" << nssWrapper << ") for a password database of the test's own";
    const std::string programFolder = folder_.path() + "/program";
    const std::string program = privateProgramCopy(programFolder);
    ASSERT_FALSE(program.empty());
    const std::string passwd = folder_.path() + "/passwd";
    const std::string group = folder_.path() + "/group";
    std::ofstream(passwd) << "tester:x:" << ::geteuid() << ":" << ::getegid() << ":Tester:" << home() << ":/bin/sh\n";
    std::ofstream(group) << "tester:x:" << ::getegid() << ":\n";

    const struct
    {
        const char* name;
        std::optional<std::string> home; // none: unset
    } cases[] = {{"unset", std::nullopt}, {"empty", ""}, {"relative", "home"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home());
        std::filesystem::remove(messageLog());
        ASSERT_TRUE(std::filesystem::create_directory(home()));
        Child_Process::Options options = defaultOptions();
        options.environment.erase("HOME");
        if (c.home)
            options.environment["HOME"] = *c.home;
        else
            options.unset_environment.push_back("HOME");
        options.environment["LD_PRELOAD"] = nssWrapper;
        options.environment["NSS_WRAPPER_PASSWD"] = passwd;
        options.environment["NSS_WRAPPER_GROUP"] = group;
        options.arguments = {"address=" + peer_->address(), "login=rita", "password=rita"};
        Child_Process pemtor(program, options);
        ASSERT_TRUE(pemtor.started());
        EXPECT_EQ(pemtor.wait_for_exit(), 1);
        EXPECT_EQ(fileLines(messageLog()),
                  std::vector<std::string>{"critical\tQJ is in restricted mode. Please contact Administrator."});
        EXPECT_TRUE(std::filesystem::is_directory(home() + "/.Yorvel/QJ Settings/Logs"));
        EXPECT_FALSE(std::filesystem::exists(programFolder + "/Logs")) << "no folder stands in";
    }
}

// A certificate other than the one pinned for the address is refused with the
// reason, and the pin stays as it was.
TEST_F(PemtorProgramTest, AChangedCertificateOnAPinnedAddressIsRefusedAndThePinKept)
{
    const std::string pinnedAddress = peer_->address() + ":7505";
    ASSERT_TRUE(pinCertificate(pinnedAddress, "SHA256:00"));

    std::unique_ptr<Child_Process> pemtor = startPemtor({"address=" + peer_->address(), "login=demo", "password=demo"});
    EXPECT_EQ(pemtor->wait_for_exit(), 1);
    const std::vector<std::string> boxes = fileLines(messageLog());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("critical\tCould not connect to QJ system\\n\\nThe TLS certificate of the QJ system at " +
                                 pinnedAddress + " has changed",
                             0),
              0u)
        << boxes[0];
    EXPECT_EQ(pinnedCertificate(pinnedAddress), "SHA256:00");
}

} // namespace
