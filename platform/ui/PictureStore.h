// Pictures by name. A name is a family plus a state suffix ("-normal", "-hot", "-press" or
// "-active", "-disable"; none reads as normal). The store looks, in this order, for
// <root>/<name>.svg under each of its picture roots (the project's own flat pictures), then, for
// a family it has an icon name for, at that icon of its own icon theme in the Qt icon mode of
// the suffix; otherwise the picture is empty and one log line says so. Pictures are kept once
// loaded. Main thread only; the SVG pictures a window is about to show can be rendered ahead on a
// thread of the store's own (Prefetch).
#pragma once

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <future>
#include <thread>

namespace platform::ui {

struct PictureStoreSettings
{
    // Folders searched for "<name>.svg", first match wins. ":/img" is the pictures compiled into
    // the application.
    QStringList svgRoots{QStringLiteral(":/img")};
    // Named here rather than taken from the desktop, so pictures look the same everywhere.
    QString iconTheme{QStringLiteral("Adwaita")};
    QSize iconSize{32, 32};
};

enum class PictureSource
{
    None,
    Svg,
    IconTheme,
};

class PictureStore
{
public:
    explicit PictureStore(PictureStoreSettings settings = {});
    // Waits for a rendering ahead that is still under way.
    ~PictureStore();
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    // The program's store.
    static PictureStore& Default();

    // The picture of that name; null when no source has one.
    QPixmap Picture(const QString& name);
    // Where Picture found (or would find) the name.
    PictureSource SourceOf(const QString& name);
    // Starts rendering the project SVGs of these names on a thread of the store's own, so that
    // the first Picture of each finds it ready, or waits only for what is left of the rendering;
    // the pictures are those Picture would render. Theme icons are not done ahead (QIcon is main
    // thread only), nor names already kept; one rendering ahead at a time: a later call while
    // one runs does nothing.
    void Prefetch(const QStringList& names);

    // Adds or replaces the freedesktop icon name of a family (a name without its suffix).
    void SetIconName(const QString& family, const QString& iconName);
    const PictureStoreSettings& Settings() const { return m_settings; }

private:
    struct Loaded
    {
        QPixmap picture;
        PictureSource source = PictureSource::None;
    };
    Loaded Load(const QString& name);
    const Loaded& Find(const QString& name);
    // Takes what the rendering ahead made into the kept pictures once it has ended.
    void TakePrefetched();

    PictureStoreSettings m_settings;
    QHash<QString, QString> m_iconNames;
    QHash<QString, Loaded> m_cache;
    // The rendering ahead, by name; a null image is a name without a project SVG.
    std::future<QHash<QString, QImage>> m_prefetch;
    std::thread m_prefetchThread;
    QStringList m_prefetching;
};

} // namespace platform::ui
