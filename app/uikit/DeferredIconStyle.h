// The application's style with the standard icons that every menu bar asks for at its making,
// and seldom shows, made only when first drawn. Everything else is the base style's.
//
// A menu bar's extension button (shown only when the menus do not fit) takes its icon when the
// bar is made; the base style loads that icon from PNG files, and reading a PNG makes Qt load and
// ask every image-format plugin it has (TIFF, WebP, MNG with their libraries) before its own
// reader. That was a good part of the time to the login window, which shows no such picture.
#pragma once

#include <QProxyStyle>

namespace uikit {

class DeferredIconStyle final : public QProxyStyle
{
public:
    // Takes `base`, as QProxyStyle does.
    explicit DeferredIconStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

// Puts the style over the application's own. Before the first window, as a style is set.
void InstallDeferredIconStyle();

} // namespace uikit
