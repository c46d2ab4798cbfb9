// Tracking of what a server must send: areas that changed, and areas that were copied from
// elsewhere on the screen by an offset. Successive copies are merged where they chain; a copy
// that cannot be expressed as the pending one turns into changed pixels.
#pragma once

#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/Region.h"

namespace rfb {

struct UpdateInfo
{
    Region changed;
    Region copied;
    Point copy_delta;
};

class UpdateTracker
{
public:
    virtual ~UpdateTracker() = default;
    virtual void addChanged(const Region& region) = 0;
    // dest received the pixels found at dest - delta.
    virtual void addCopied(const Region& dest, const Point& delta) = 0;
};

class SimpleUpdateTracker : public UpdateTracker
{
public:
    explicit SimpleUpdateTracker(bool copyEnabled = false);

    void addChanged(const Region& region) override;
    void addCopied(const Region& dest, const Point& delta) override;

    // Switching copies off turns a pending copy into changed pixels.
    virtual void enable(bool copyEnabled);
    // Forgets the region (it was sent).
    virtual void subtract(const Region& region);
    // The pending update clipped to clip; the tracker keeps its regions.
    virtual void getUpdate(UpdateInfo* info, const Region& clip);
    // Passes the pending copy, then the changed region, to another tracker.
    virtual void copyTo(UpdateTracker* to) const;
    virtual bool isEmpty() const { return m_changed.isEmpty() && m_copied.isEmpty(); }
    virtual void clear();

    const Region& getChanged() const { return m_changed; }
    const Region& getCopied() const { return m_copied; }
    const Point& getCopyDelta() const { return m_copyDelta; }

protected:
    Region m_changed;
    Region m_copied;
    Point m_copyDelta;
    bool m_bCopyEnabled;
};

// Narrows the reported changes to the 16 x 16 blocks that really differ from a kept copy of
// the last frame.
class ComparingUpdateTracker : public SimpleUpdateTracker
{
public:
    static constexpr int kBlockSize = 16;

    // fb is not owned. The whole framebuffer starts out changed.
    explicit ComparingUpdateTracker(PixelBuffer* fb);

    // The first call only takes the copy of the frame; later calls replay the pending copy on
    // the kept frame, compare changed and copied areas with the framebuffer, and keep as
    // changed only the blocks that differ.
    virtual void compare();

private:
    void compareRect(const Rect& r, Region* newChanged);

    PixelBuffer* m_pFb;
    ManagedPixelBuffer m_oldFb;
    bool m_bFirstCompare = true;
    std::vector<Rect> m_blocks;
    std::vector<int> m_firstDiff;
};

} // namespace rfb
