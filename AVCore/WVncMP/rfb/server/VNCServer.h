// What a desktop and its host may do with an RFB server: change the framebuffer and mark
// what changed in it, set the cursor, send clipboard text and bells, and push updates.
#pragma once

#include "WVncMP/rfb/server/UpdateTracker.h"

#include <memory>

namespace rfb {

class PixelBuffer;
class SSecurityFactory;

class VNCServer : public UpdateTracker
{
public:
    // pb is not owned; owned (may be null) is kept until the next call. Null pb detaches.
    virtual void setPixelBuffer(PixelBuffer* pb, std::unique_ptr<PixelBuffer> owned = {}) = 0;
    // The framebuffer's colour map changed (count 0: to its end).
    virtual void setColourMapEntries(int firstColour = 0, int nColours = 0) = 0;
    virtual void serverCutText(const char* text, int len) = 0;
    virtual void bell() = 0;
    // Some viewer has asked for an update.
    virtual bool clientsReadyForUpdate() = 0;
    virtual void closeClients(const char* reason) = 0;
    // Each viewer with a request gets an update now.
    virtual void tryUpdate() = 0;
    // data holds width x height pixels in the framebuffer's format, mask (width + 7) / 8
    // bytes a row.
    virtual void setCursor(int width, int height, const Point& hotspot, const void* data,
                           const void* mask) = 0;
    virtual void setCursorPos(const Point& pos) = 0;
    virtual void setSecurityFactory(SSecurityFactory* factory) = 0;
    virtual void setName(const char* name) = 0;
};

} // namespace rfb
