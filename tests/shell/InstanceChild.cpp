// A later start of the client, for the single-instance tests: hands its link (or, without one, a
// re-open) to the running client of that application id and ends with 0, or ends with 3 when it
// would have run as the first client.
//   shell_instance_child <application id> [link]
#include "shell/start/AppDelegate.h"
#include "shell/start/SingleInstance.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    shell::SingleInstance instance;
    const QString appId = QString::fromLocal8Bit(argv[1]);
    if (shell::HandedToRunningInstance(instance, appId, shell::LaunchUrlArgument(argc - 1, argv + 1)))
        return 0;
    return 3;
}
