// The picture store: project SVGs first, then the named icon theme, else nothing.
#include "platform/ui/PictureStore.h"

#include "log/Log.h"
#include "platform/StartBeside.h"

#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>
#include <system_error>
#include <utility>

namespace platform::ui {

namespace {

// The plain symbols that the desktop's icon themes draw well enough. Branded pictures (banners,
// backgrounds) are never looked up here.
const std::pair<const char*, const char*> kIconNames[] = {
    {"img-titlebar-close", "window-close"},
    {"img-titlebar-min", "window-minimize"},
    {"img-fullscreen-close", "view-fullscreen"},
    {"img-video-fullscreen", "view-fullscreen"},
    {"img-cmb", "pan-down"},
    {"img-loading", "process-working"},
};

struct SplitName
{
    QString family;
    QIcon::Mode mode = QIcon::Normal;
};

SplitName Split(const QString& name)
{
    static const std::pair<const char*, QIcon::Mode> kSuffixes[] = {
        {"-normal", QIcon::Normal}, {"-hot", QIcon::Active},      {"-press", QIcon::Selected},
        {"-active", QIcon::Selected}, {"-disable", QIcon::Disabled},
    };
    for (const auto& [suffix, mode] : kSuffixes)
    {
        if (name.endsWith(QLatin1String(suffix)))
            return {name.chopped(static_cast<int>(qstrlen(suffix))), mode};
    }
    return {name, QIcon::Normal};
}

// An image rather than a pixmap, so that any thread can render it; the pixmap is made from it on
// the main thread, pixel for pixel.
QImage RenderSvg(const QString& path)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QSize size = renderer.defaultSize();
    if (size.isEmpty())
        return {};
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

// The first project SVG of that name under the roots, rendered; null without one.
QImage RenderProjectSvg(const QStringList& roots, const QString& name)
{
    for (const QString& root : roots)
    {
        const QString path = root + QLatin1Char('/') + name + QStringLiteral(".svg");
        if (QFile::exists(path))
        {
            QImage picture = RenderSvg(path);
            if (!picture.isNull())
                return picture;
        }
    }
    return {};
}

// QIcon looks themes up under the program-wide theme name: ours is put in place for the lookup
// only, and the picture is rendered before it is taken away again.
QPixmap ThemePicture(const QString& theme, const QString& iconName, QIcon::Mode mode, QSize size)
{
    const QString previous = QIcon::themeName();
    QIcon::setThemeName(theme);
    QPixmap picture;
    for (const QString& candidate : {iconName, iconName + QStringLiteral("-symbolic")})
    {
        const QIcon icon = QIcon::fromTheme(candidate);
        if (!icon.isNull())
        {
            picture = icon.pixmap(size, mode);
            break;
        }
    }
    QIcon::setThemeName(previous);
    return picture;
}

} // namespace

PictureStore::PictureStore(PictureStoreSettings settings) : m_settings(std::move(settings))
{
    for (const auto& [family, iconName] : kIconNames)
        m_iconNames.insert(QLatin1String(family), QLatin1String(iconName));
}

PictureStore::~PictureStore()
{
    if (m_prefetchThread.joinable())
        m_prefetchThread.join();
}

PictureStore& PictureStore::Default()
{
    static PictureStore* store = new PictureStore;
    return *store;
}

void PictureStore::SetIconName(const QString& family, const QString& iconName)
{
    m_iconNames.insert(family, iconName);
    m_cache.clear();
}

QPixmap PictureStore::Picture(const QString& name)
{
    return Find(name).picture;
}

PictureSource PictureStore::SourceOf(const QString& name)
{
    return Find(name).source;
}

void PictureStore::Prefetch(const QStringList& names)
{
    if (m_prefetch.valid())
        return;
    QStringList wanted;
    for (const QString& name : names)
    {
        if (!m_cache.contains(name) && !wanted.contains(name))
            wanted.push_back(name);
    }
    if (wanted.isEmpty())
        return;
    try
    {
        auto done = std::make_shared<std::promise<QHash<QString, QImage>>>();
        std::future<QHash<QString, QImage>> prefetch = done->get_future();
        m_prefetchThread = StartBeside([roots = m_settings.svgRoots, wanted, done] {
            QHash<QString, QImage> rendered;
            for (const QString& name : wanted)
                rendered.insert(name, RenderProjectSvg(roots, name));
            done->set_value(std::move(rendered));
        });
        m_prefetch = std::move(prefetch);
        m_prefetching = wanted;
    }
    catch (const std::system_error&)
    {
        // No thread to spare: each picture is rendered when first asked for, as without.
    }
}

void PictureStore::TakePrefetched()
{
    QHash<QString, QImage> rendered = m_prefetch.get();
    // Its last step was the hand-over: the thread ends now, and the next rendering ahead takes
    // its place.
    m_prefetchThread.join();
    for (auto it = rendered.begin(); it != rendered.end(); ++it)
    {
        // A name without a project SVG goes on to the theme, on this thread, when asked for.
        // The image is handed over, not shared: a shared one is copied whole when the pixmap
        // takes it as opaque.
        if (!it.value().isNull() && !m_cache.contains(it.key()))
            m_cache.insert(it.key(), {QPixmap::fromImage(std::move(it.value())), PictureSource::Svg});
    }
    m_prefetching.clear();
}

const PictureStore::Loaded& PictureStore::Find(const QString& name)
{
    if (m_prefetch.valid() && m_prefetching.contains(name))
        TakePrefetched();
    auto it = m_cache.find(name);
    if (it == m_cache.end())
        it = m_cache.insert(name, Load(name));
    return *it;
}

PictureStore::Loaded PictureStore::Load(const QString& name)
{
    if (QImage picture = RenderProjectSvg(m_settings.svgRoots, name); !picture.isNull())
        return {QPixmap::fromImage(std::move(picture)), PictureSource::Svg};
    const SplitName split = Split(name);
    if (const auto iconName = m_iconNames.constFind(split.family); iconName != m_iconNames.constEnd())
    {
        QPixmap picture = ThemePicture(m_settings.iconTheme, *iconName, split.mode, m_settings.iconSize);
        if (!picture.isNull())
            return {picture, PictureSource::IconTheme};
    }
    KES_LOGW("picture store: no picture \"%s\"\n", name.toUtf8().constData());
    return {};
}

} // namespace platform::ui
