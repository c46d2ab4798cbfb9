// The desktop-share panel's access to the meeting's desktop-share host (IVncHostMP): start it
// with the share's settings, change and read them, stop it.
//
// The host is the one the data container holds at the time of each call, never a pointer kept
// from an earlier one: the container stops and releases the host on its own at the meeting's end,
// and a host released that way is never used. Without a host every call answers 0 and leaves its
// object as it was. Main thread only.
#pragma once

#include "bridge/desktopshare/VncHostConfigObj.h"

#include <QtGlobal>

#include <memory>

class IVncHostMP;
struct VncHostConfig;

class VncHostAdaptor
{
public:
    // The running host (the container's), or null; not owned.
    IVncHostMP* vncHostMP() const;

    // The object into the record: the rectangle's edges truncated
    // ("bridge/converters/RectEdges.h"), the process id cut to 32 bits, the fourteen switches in
    // order; the record's fifteenth switch and its callback field are not touched. False for a null object or record (untouched).
    static bool OCTOCPP(const std::shared_ptr<VncHostConfigObj>& obj, VncHostConfig* outObj);
    // The record into the object: x = left, y = top, width = right - left, height = bottom - top.
    static bool CPPTOOC(const VncHostConfig& obj, const std::shared_ptr<VncHostConfigObj>& outObj);

    // Has the container stop any earlier host and start one with the settings converted into a
    // zero-filled record; 1 when a host runs afterwards, 0 otherwise (also for a null object).
    qint64 startVncHost(const std::shared_ptr<VncHostConfigObj>& config);
    void stopVncHost();
    // The host's SetConfig result; 0 without a host or for a null object.
    qint64 setConfig(const std::shared_ptr<VncHostConfigObj>& config);
    // 1 when the object was filled from the host's settings, else 0.
    qint64 getConfig(const std::shared_ptr<VncHostConfigObj>& config);
};
