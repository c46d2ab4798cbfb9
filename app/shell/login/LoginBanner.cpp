#include "shell/login/LoginBanner.h"

#include "platform/ui/PictureStore.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

namespace shell {

namespace {

// Where the name starts: right of the picture's mark, which takes the banner's left part.
constexpr int kNameLeft = 116;
constexpr int kNameRightMargin = 16;
constexpr int kNamePixelSize = 34;

} // namespace

QString LoginBannerPictureName()
{
    return QStringLiteral("img-login-banner");
}

QPixmap LoginBannerPicture(const QSize& size, const QString& productName)
{
    QPixmap banner(size);
    banner.fill(QColor(16, 126, 211));
    QPainter painter(&banner);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPixmap picture = platform::ui::PictureStore::Default().Picture(LoginBannerPictureName());
    if (!picture.isNull())
        painter.drawPixmap(banner.rect(), picture);
    QFont font = painter.font();
    font.setPixelSize(kNamePixelSize);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRect area(kNameLeft, 0, size.width() - kNameLeft - kNameRightMargin, size.height());
    // A long brand name is cut with an ellipsis rather than run off the banner.
    const QString shown = QFontMetrics(font).elidedText(productName, Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown);
    return banner;
}

} // namespace shell
