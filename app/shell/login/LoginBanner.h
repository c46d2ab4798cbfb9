// The login window's banner: the banner picture with the product's name beside its mark, at the
// banner's size. The name is the string table's (a deployment may brand it), drawn as plain text.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace shell {

// The name of the banner's picture in the picture store.
QString LoginBannerPictureName();
QPixmap LoginBannerPicture(const QSize& size, const QString& productName);

} // namespace shell
