// The custom title view.
#include "uikit/windows/TQWindowTitle.h"

#include "uikit/KitPainting.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/PictureStore.h"

#include <QPainter>

#include <array>

namespace {

// The twelve button pictures, loaded once, on the first title view, and shared by all.
struct TitleButtonPictures
{
    // In each array the order is normal, hot, press, disable, as LoadFamily fills it. Build passes
    // the entries to setImages by index, so the two must change together.
    std::array<QPixmap, 4> close;
    std::array<QPixmap, 4> min;
    std::array<QPixmap, 4> fullScreen;
};

std::array<QPixmap, 4> LoadFamily(const QString& family)
{
    platform::ui::PictureStore& store = platform::ui::PictureStore::Default();
    return {store.Picture(family + "-normal"), store.Picture(family + "-hot"), store.Picture(family + "-press"),
            store.Picture(family + "-disable")};
}

const TitleButtonPictures& Pictures()
{
    // Never released: pixmaps must not outlive the application object, which a static would.
    static const TitleButtonPictures* pictures = new TitleButtonPictures{
        LoadFamily("img-titlebar-close"), LoadFamily("img-titlebar-min"), LoadFamily("img-fullscreen-close")};
    return *pictures;
}

} // namespace

TQWindowTitle::TQWindowTitle(QWidget* parent) : QWidget(parent)
{
    Build();
}

TQWindowTitle::TQWindowTitle(const QRectF& frame, QWidget* parent) : QWidget(parent)
{
    // The frame has to be set first, because Build places the buttons from height().
    platform::ui::SetFrame(*this, frame);
    Build();
}

void TQWindowTitle::Build()
{
    m_imgBackground = platform::ui::PictureStore::Default().Picture("img-login-titlebar");
    m_colorBackground = QColor(0, 0, 255);

    const TitleButtonPictures& pictures = Pictures();
    // With the default sizes a step is 12 + 8 = 20, which puts the three buttons at x 10, 30 and
    // 50.
    const qreal step = m_btnSize.width() + m_btnSpace;
    // Measured from the bottom edge: in a title 22 high, y is 22 - 5 - 12 = 5, leaving 5 above the
    // button as well. The margins, spacing and size are read only here, so their setters do not
    // move buttons already made.
    const qreal y = height() - m_marginTop - m_btnSize.height();
    const auto make = [&](int index, const std::array<QPixmap, 4>& images) {
        // The title view is the parent and deletes the button with itself; the pointers kept below
        // do not own it.
        auto* button = new TQ4StateButton(QRectF(QPointF(m_marginLeft + index * step, y), m_btnSize), this);
        button->setImages(images[0], images[1], images[2], images[3]);
        return button;
    };
    m_closed = make(0, pictures.close);
    m_min = make(1, pictures.min);
    m_fullScreen = make(2, pictures.fullScreen);
    update();
}

void TQWindowTitle::setImg_Background(const QPixmap& picture)
{
    m_imgBackground = picture;
    update();
}

void TQWindowTitle::setColor_Background(const QColor& color)
{
    m_colorBackground = color;
    update();
}

void TQWindowTitle::drawTitle(QPainter& painter, const QString& title, const QRectF& rect)
{
    uikit::DrawCaption(painter, title, rect);
}

void TQWindowTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An invalid colour skips the fill and leaves the picture as the only background. The colour
    // goes first, then the picture, then the text, since each is painted over the one before.
    if (m_colorBackground.isValid())
        painter.fillPath(uikit::TopRoundedPath(rect(), 4), m_colorBackground);
    uikit::DrawStretched(painter, m_imgBackground, rect());
    // The text is read from the top-level window at each paint, so there is no copy here to keep
    // in step with it.
    drawTitle(painter, window()->windowTitle(), rect());
}
