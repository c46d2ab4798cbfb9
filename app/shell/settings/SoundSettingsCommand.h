// The desktop's sound settings, which the settings window opens: a command kept in the user's
// defaults under "soundSettingsCommand" (by default "pavucontrol"), split into words as a
// shell would (quotes group) but started without a shell, detached, so that nothing in the text
// is ever run as shell code.
#pragma once

#include <QString>

namespace shell {

inline constexpr char kSoundSettingsCommand[] = "soundSettingsCommand";
inline constexpr char kDefaultSoundSettingsCommand[] = "pavucontrol";

// The command the settings name, or the default when they name none.
QString SoundSettingsCommand();
// The program the command starts (its first word), as a person is told it; empty for an
// empty command.
QString SoundSettingsProgram();
// False when the command is empty or could not be started.
bool StartSoundSettings();

} // namespace shell
