// What the person is told when a local recording ends other than by a stop that closed its file
// whole: it could not start, its file could not be written (a full disk), or the room was lost.
// A file is called saved only when the recorder kept it: whole, or cut back to what plays.
#pragma once

#include <QString>
#include <QtGlobal>

class ConfRecorderAdaptor;

namespace meeting {

// How a recording ended, as the recorder reports it after the stop.
struct RecordEnd
{
    qint32 error = 0;   // errno of the write that failed; 0 none
    quint32 keptMs = 0; // what of a file whose writes failed was kept
    QString path;       // the recording's file
};
RecordEnd RecordEndOf(const ConfRecorderAdaptor& recorder);

// "1 h 5 min 3 s", "1 min 52 s", "45 s": whole seconds, at least one.
QString RecordDurationText(quint32 ms);

// Why a recording could not start (starting) or go on, and what of it was kept.
QString RecordFailureText(const RecordEnd& end, bool starting);

// The recording stopped because the connection to the room was lost: where it was saved, or
// why not.
QString RecordRoomLostText(const RecordEnd& end);

} // namespace meeting
