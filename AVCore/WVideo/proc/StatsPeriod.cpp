/*
 * Sends the text of a finished statistics record to the video log.
 */
#include "WVideo/proc/StatsPeriod.h"

#include "WVideo/WVideoLog.h"

namespace WVideo {

void EmitVideoRecord(Kestrune::LogJson& record)
{
    // Passing the text as an argument keeps percent signs in it from being read as format
    // directives.
    WVIDEO_LOG("%s", record.GetText());
}

} // namespace WVideo
