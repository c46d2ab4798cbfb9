/*
 * The file-scope log channel is passed by reference and serves all instances.
 */
#include "WVncMP/view/PixelBufferView.h"

#include "WVncMP/rfb/LogWriter.h"

namespace vncview::view {

namespace {
rfb::LogWriter vlog("PixerBufferAndroid");
}

PixelBufferView::PixelBufferView() : ViewerPixelBuffer(vlog) {}

} // namespace vncview::view
