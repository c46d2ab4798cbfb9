#include "uikit/DeferredIconStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>

#include <optional>

namespace uikit {

namespace {

// An icon that asks the base style for itself on first use: whatever is asked of it (a
// picture, its sizes, whether it is empty) is the base style's icon's answer.
class DeferredIconEngine final : public QIconEngine
{
public:
    DeferredIconEngine(const QStyle* base, QStyle::StandardPixmap which) : m_base(base), m_which(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return Icon().isNull(); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    DeferredIconEngine(const DeferredIconEngine& other)
        : QIconEngine(other), m_base(other.m_base), m_which(other.m_which), m_icon(other.m_icon)
    {
    }

    const QIcon& Icon()
    {
        if (!m_icon)
            m_icon = m_base ? m_base->standardIcon(m_which) : QIcon();
        return *m_icon;
    }

    // The base style goes with the application's style, which every icon may outlive.
    QPointer<const QStyle> m_base;
    const QStyle::StandardPixmap m_which;
    std::optional<QIcon> m_icon;
};

bool Deferred(QStyle::StandardPixmap which)
{
    return which == QStyle::SP_ToolBarHorizontalExtensionButton || which == QStyle::SP_ToolBarVerticalExtensionButton;
}

} // namespace

DeferredIconStyle::DeferredIconStyle(QStyle* base) : QProxyStyle(base) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    // The base style picks these by the application's direction alone, without option or widget.
    if (Deferred(standardIcon) && !option)
        return QIcon(new DeferredIconEngine(baseStyle(), standardIcon));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

void InstallDeferredIconStyle()
{
    QStyle* current = QApplication::style();
    QStyle* base = current ? QStyleFactory::create(current->name()) : nullptr;
    if (base)
        QApplication::setStyle(new DeferredIconStyle(base));
}

} // namespace uikit
