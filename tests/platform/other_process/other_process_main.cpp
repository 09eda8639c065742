// The other instance in the lock and single-instance tests. Commands:
//   lock <name>         takes the name lock, prints "locked" or "refused", then
//                       unlocks on an input line "unlock" ("unlocked") and
//                       ends at the end of its input
//   send <id> <text>... sends each text to the instance listening for id;
//                       exit status 0 when all were sent
//   single <id> [text]  a single application: sends the text when an
//                       instance runs ("sent"), else listens ("listening")
//                       and prints the first message received as
//                       "received <UTF-8 in hex>"
#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "esl/esl_object_manager.h"
#include "platform/instance_messenger.h"
#include "platform/name_lock.h"
#include "platform/qt_single_application.h"

namespace {

constexpr int kSendTimeoutMs = 5000;

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

int holdLock(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const std::unique_ptr<Quib::INameLockInterface> lock = createNameLock();
    say(lock->lock(QString::fromUtf8(argv[2])) ? "locked" : "refused");
    std::string line;
    while (std::getline(std::cin, line))
    {
        if (line == "unlock")
        {
            lock->unlock();
            say("unlocked");
        }
    }
    return EXIT_SUCCESS;
}

int sendTexts(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    InstanceMessenger messenger(QString::fromUtf8(argv[2]));
    for (int i = 3; i < argc; ++i)
        if (!messenger.sendMessage(QString::fromUtf8(argv[i]), kSendTimeoutMs))
            return EXIT_FAILURE;
    return EXIT_SUCCESS;
}

int runSingle(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const QString id = QString::fromUtf8(argv[2]);
    const QString text = argc > 3 ? QString::fromUtf8(argv[3]) : QString();
    QtSingleApplication application(id, argc, argv);
    if (application.isRunning())
    {
        if (!application.sendMessage(text))
            return EXIT_FAILURE;
        say("sent");
        return EXIT_SUCCESS;
    }
    if (!application.startListening())
        return EXIT_FAILURE;
    QObject::connect(&application, &QtSingleApplication::messageReceived, &application,
                     [&application](const QString& message) {
                         say(("received " + message.toUtf8().toHex()).constData());
                         application.quit();
                     });
    say("listening");
    return application.exec();
}

int runCommand(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "lock") == 0)
        return holdLock(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "send") == 0)
        return sendTexts(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "single") == 0)
        return runSingle(argc, argv);
    std::fprintf(stderr, "usage: %s lock <name> | send <id> <text>... | single <id> [text]\n", argv[0]);
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv)
{
    ESL_Object_Manager::init();
    const int status = runCommand(argc, argv);
    ESL_Object_Manager::term();
    return status;
}
