/*
 * Backs a window that has no toolkit view, giving the base class a real pixel buffer and a
 * remembered drawing rectangle.
 */
#include "WVncMP/view/PlaceholderViewWindow.h"

#include "WVncMP/view/PixelBufferView.h"
#include "log/Log.h"

namespace vncview::view {

namespace {

// The view draws 32-bit plain RGB; before it exists the bit count reads 0.
constexpr int kViewBitCount = 32;

} // namespace

PlaceholderViewWindow::PlaceholderViewWindow(Callback* callback, void* parent)
    : FrameWindow("CViewWindowMac", callback, parent, std::make_unique<PixelBufferView>())
{
    KES_LOGT("Construct CViewWindowIOS object.");
}

PlaceholderViewWindow::~PlaceholderViewWindow()
{
    KES_LOGT("Deconstruct CViewWindowMac object.");
}

void PlaceholderViewWindow::ViewFormat(int* bitCount, uint32_t* compression)
{
    *bitCount = created() ? kViewBitCount : 0;
    *compression = 0;
}

// The size goes unused since there is no view to make; ViewRect returns the rectangle.
void PlaceholderViewWindow::CreateView(int, int, const tagRECT& rect)
{
    m_rect = rect;
}

// Both outputs are written, so callers read 0.
void PlaceholderViewWindow::getImageSize(int* width, int* height)
{
    *width = 0;
    *height = 0;
}

} // namespace vncview::view
