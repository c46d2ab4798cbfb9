/*
 * Builds the messages for a recording that did not end as it should, from a snapshot of the
 * recorder's error, kept length and path. A full disk has wording of its own, other errors carry
 * the system's reason, and the kept length decides whether a saved part is mentioned.
 */
#include "meeting/window/RecordEndText.h"

#include "bridge/recording/ConfRecorderAdaptor.h"
#include "meeting/window/FillFormat.h"
#include "shell/TQCommonString.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace meeting {

RecordEnd RecordEndOf(const ConfRecorderAdaptor& recorder)
{
    return {recorder.recordError(), recorder.recordKeptMs(), recorder.recordFilePath()};
}

QString RecordDurationText(quint32 ms)
{
    // 400 ms counts as 1 s. 3903000 ms is 3903 s: 1 h, 65 % 60 = 5 min, 3 s.
    const quint32 seconds = std::max<quint32>(1, ms / 1000);
    QStringList parts;
    if (seconds >= 3600)
        parts << FillFormat(CommonText("record_Duration_Hours"), QString::number(seconds / 3600));
    // Tests the whole length, so exactly 3600 s still shows its 0 minutes.
    if (seconds >= 60)
        parts << FillFormat(CommonText("record_Duration_Minutes"), QString::number(seconds / 60 % 60));
    parts << FillFormat(CommonText("record_Duration_Seconds"), QString::number(seconds % 60));
    return parts.join(QLatin1Char(' '));
}

QString RecordFailureText(const RecordEnd& end, bool starting)
{
    // Has to come before strerror: without an errno there is no reason to name.
    if (end.error == 0)
        return CommonText("record_StartFailed");
    const QString reason = QString::fromLocal8Bit(std::strerror(end.error));
    if (starting)
        return end.error == ENOSPC ? CommonText("record_StartFailed_DiskFull")
                                   : FillFormat(CommonText("record_StartFailed_Write"), reason);
    if (end.keptMs == 0)
        return end.error == ENOSPC ? CommonText("record_Failed_DiskFull")
                                   : FillFormat(CommonText("record_Failed_Write"), reason);
    const QString kept = RecordDurationText(end.keptMs);
    return end.error == ENOSPC ? FillFormat(CommonText("record_Failed_DiskFull_Kept"), {kept, end.path})
                               : FillFormat(CommonText("record_Failed_Write_Kept"), {reason, kept, end.path});
}

QString RecordRoomLostText(const RecordEnd& end)
{
    if (end.error != 0)
        return RecordFailureText(end, false);
    return FillFormat(CommonText("record_Stopped_RoomLost"), end.path);
}

} // namespace meeting
