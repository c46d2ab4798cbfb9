/*
 * Reads the sound settings command from the user's defaults and starts it detached, its first word
 * as the program and the rest as arguments.
 */
#include "shell/settings/SoundSettingsCommand.h"

#include "shell/ShellDefaults.h"
#include "shell/TQLogAdaptor.h"

#include <QProcess>
#include <QStringList>

namespace shell {

QString SoundSettingsCommand()
{
    // Trimmed before the test, so a command of blanks alone also gives the default.
    const QString command = QString::fromStdString(AppUserDefaults().String(kSoundSettingsCommand)).trimmed();
    return command.isEmpty() ? QLatin1String(kDefaultSoundSettingsCommand) : command;
}

QString SoundSettingsProgram()
{
    const QStringList words = QProcess::splitCommand(SoundSettingsCommand());
    return words.isEmpty() ? QString() : words.first();
}

bool StartSoundSettings()
{
    QStringList words = QProcess::splitCommand(SoundSettingsCommand());
    if (words.isEmpty())
        return false;
    const QString program = words.takeFirst();
    // True means that the program started; how it ends is not seen here.
    if (QProcess::startDetached(program, words))
        return true;
    TQLogAdaptor::Log(QStringLiteral("onSoundSet: cannot start %1").arg(program));
    return false;
}

} // namespace shell
