#include "WVncMP/rfb/server/UpdateTracker.h"

#include "WVncMP/rfb/LogWriter.h"

#include <algorithm>
#include <cstring>

namespace rfb {

namespace {
// The channel exists for configuration though the trackers write nothing to it.
LogWriter trackerLog("UpdateTracker");

long long boundingArea(const Region& r)
{
    return r.getBoundingRect().area();
}
} // namespace

// ---- SimpleUpdateTracker

SimpleUpdateTracker::SimpleUpdateTracker(bool copyEnabled) : m_bCopyEnabled(copyEnabled) {}

void SimpleUpdateTracker::enable(bool copyEnabled)
{
    if (!copyEnabled && m_bCopyEnabled) {
        m_changed.assignUnion(m_copied);
        m_copied.clear();
    }
    m_bCopyEnabled = copyEnabled;
}

void SimpleUpdateTracker::addChanged(const Region& region)
{
    m_changed.assignUnion(region);
}

void SimpleUpdateTracker::addCopied(const Region& dest, const Point& delta)
{
    if (!m_bCopyEnabled) {
        addChanged(dest);
        return;
    }
    if (dest.isEmpty())
        return;

    Region src = dest;
    src.translate(delta.negate());
    Region overlap = src.intersect(m_copied);

    if (!overlap.isEmpty()) {
        // This copy reads what the pending copy wrote: the two chain into one copy.
        Region invalid = overlap.intersect(m_changed);
        invalid.translate(delta);
        m_changed.assignUnion(invalid);

        overlap.translate(delta);
        Region nonOverlapped = dest.unite(m_copied);
        nonOverlapped.assignSubtract(overlap);
        m_changed.assignUnion(nonOverlapped);

        m_copied = overlap;
        m_copyDelta = m_copyDelta.translate(delta);
        return;
    }

    // Unrelated copies: keep the larger one as a copy, send the other as changed pixels.
    if (boundingArea(m_copied) > boundingArea(dest)) {
        m_changed.assignUnion(dest);
        return;
    }
    Region invalid = src.intersect(m_changed);
    invalid.translate(delta);
    m_changed.assignUnion(invalid);
    m_changed.assignUnion(m_copied);
    m_copied = dest;
    m_copyDelta = delta;
}

void SimpleUpdateTracker::subtract(const Region& region)
{
    m_copied.assignSubtract(region);
    m_changed.assignSubtract(region);
}

void SimpleUpdateTracker::getUpdate(UpdateInfo* info, const Region& clip)
{
    m_copied.assignSubtract(m_changed);
    info->changed = m_changed.intersect(clip);
    info->copied = m_copied.intersect(clip);
    info->copy_delta = m_copyDelta;
}

void SimpleUpdateTracker::copyTo(UpdateTracker* to) const
{
    if (!m_copied.isEmpty())
        to->addCopied(m_copied, m_copyDelta);
    if (!m_changed.isEmpty())
        to->addChanged(m_changed);
}

void SimpleUpdateTracker::clear()
{
    m_changed.clear();
    m_copied.clear();
}

// ---- ComparingUpdateTracker

ComparingUpdateTracker::ComparingUpdateTracker(PixelBuffer* fb)
    : SimpleUpdateTracker(true), m_pFb(fb), m_oldFb(fb->getPF(), 0, 0)
{
    m_changed.reset(fb->getRect());
}

void ComparingUpdateTracker::compare()
{
    if (m_bFirstCompare) {
        m_oldFb.setSize(m_pFb->width(), m_pFb->height());
        for (int y = 0; y < m_pFb->height(); y += kBlockSize) {
            const Rect strip(0, y, m_pFb->width(), std::min(y + kBlockSize, m_pFb->height()));
            int srcStride = 0;
            const uint8_t* src = m_pFb->getPixelsR(strip, &srcStride);
            if (!src)
                continue;
            m_oldFb.imageRect(strip, src, srcStride);
        }
        m_bFirstCompare = false;
        return;
    }

    // Replay the copy on the kept frame in an order that never overwrites a source pixel
    // before it has been moved.
    std::vector<Rect> rects;
    m_copied.getRects(&rects, m_copyDelta.x <= 0, m_copyDelta.y <= 0);
    for (const Rect& r : rects)
        m_oldFb.copyRect(r, m_copyDelta);

    Region toCheck = m_changed.unite(m_copied);
    toCheck.getRects(&rects);

    Region newChanged;
    for (const Rect& r : rects)
        compareRect(r, &newChanged);

    m_copied.assignSubtract(newChanged);
    m_changed = std::move(newChanged);
}

void ComparingUpdateTracker::compareRect(const Rect& r, Region* newChanged)
{
    // The kept frame is checked too: a framebuffer resized under the tracker must not lead the
    // comparison past the kept copy.
    if (!r.enclosedBy(m_pFb->getRect()) || !r.enclosedBy(m_oldFb.getRect()))
        return;

    const int bpp = m_pFb->bytesPerPixel();
    m_blocks.clear();

    const int nBlocks = (r.width() + kBlockSize - 1) / kBlockSize;
    // Row within the strip at which each block was first seen to differ; -1 while equal.
    m_firstDiff.assign(static_cast<size_t>(nBlocks), -1);
    const size_t rowBytes = static_cast<size_t>(r.width()) * bpp;

    for (int top = r.tl.y; top < r.br.y; top += kBlockSize) {
        const Rect strip(r.tl.x, top, r.br.x, std::min(top + kBlockSize, r.br.y));
        int newStride = 0, oldStride = 0;
        const uint8_t* newStrip = m_pFb->getPixelsR(strip, &newStride);
        uint8_t* oldStrip = m_oldFb.getPixelsRW(strip, &oldStride);
        if (!newStrip || !oldStrip)
            continue;
        const ptrdiff_t newRow = static_cast<ptrdiff_t>(newStride) * bpp;
        const ptrdiff_t oldRow = static_cast<ptrdiff_t>(oldStride) * bpp;
        const int h = strip.height();

        // Whole rows first: on a quiet screen nearly every row is equal, and one long compare
        // is much cheaper than one per block.
        int changedBlocks = 0;
        for (int y = 0; y < h && changedBlocks < nBlocks; ++y) {
            const uint8_t* n = newStrip + y * newRow;
            const uint8_t* o = oldStrip + y * oldRow;
            if (std::memcmp(n, o, rowBytes) == 0)
                continue;
            for (int k = 0; k < nBlocks; ++k) {
                if (m_firstDiff[k] >= 0)
                    continue;
                const size_t col = static_cast<size_t>(k) * kBlockSize * bpp;
                const size_t bytes = std::min<size_t>(static_cast<size_t>(kBlockSize) * bpp, rowBytes - col);
                if (std::memcmp(n + col, o + col, bytes) != 0) {
                    m_firstDiff[k] = y;
                    ++changedBlocks;
                }
            }
        }
        if (changedBlocks == 0)
            continue;

        // Rows above a block's first difference are equal already; bring that row and the rest
        // of the block up to date in the kept frame. Neighbouring blocks that differ from the
        // same row on are copied (and recorded) together, one move per row.
        for (int k = 0; k < nBlocks;) {
            const int first = m_firstDiff[k];
            if (first < 0) {
                ++k;
                continue;
            }
            int end = k + 1;
            while (end < nBlocks && m_firstDiff[end] == first)
                ++end;
            const int left = r.tl.x + k * kBlockSize;
            const int right = std::min(r.tl.x + end * kBlockSize, r.br.x);
            const size_t col = static_cast<size_t>(left - r.tl.x) * bpp;
            const size_t bytes = static_cast<size_t>(right - left) * bpp;
            for (int y = first; y < h; ++y)
                std::memcpy(oldStrip + y * oldRow + col, newStrip + y * newRow + col, bytes);
            m_blocks.push_back(Rect(left, top, right, top + h));
            std::fill(m_firstDiff.begin() + k, m_firstDiff.begin() + end, -1);
            k = end;
        }
    }

    if (!m_blocks.empty()) {
        Region blocks;
        blocks.setOrderedRects(m_blocks);
        newChanged->assignUnion(blocks);
    }
}

} // namespace rfb
