// A home folder of the test's own for the whiteboard folder lookup: HOME and XDG_CONFIG_HOME
// point into a temporary folder while the object lives, so Documents is <temp>/Documents.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

class WhiteboardTestHome
{
public:
    WhiteboardTestHome() : m_home(qgetenv("HOME")), m_config(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
        QDir(m_dir.path()).mkpath(QStringLiteral("Documents"));
    }
    ~WhiteboardTestHome()
    {
        qputenv("HOME", m_home);
        qputenv("XDG_CONFIG_HOME", m_config);
    }
    WhiteboardTestHome(const WhiteboardTestHome&) = delete;
    WhiteboardTestHome& operator=(const WhiteboardTestHome&) = delete;

    QString Documents() const { return m_dir.path() + QStringLiteral("/Documents"); }
    QString Whiteboard() const { return Documents() + QStringLiteral("/whiteboard"); }
    // Makes whiteboard/<sub> and answers its path.
    QString MakeFolder(const QString& sub) const
    {
        const QString path = Whiteboard() + QLatin1Char('/') + sub;
        QDir().mkpath(path);
        return path;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_home;
    QByteArray m_config;
};
