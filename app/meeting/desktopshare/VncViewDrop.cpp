/*
 * Copies a drop's plain text and local file paths at construction, so that both queries answer
 * from the copies and need no QMimeData afterwards.
 */
#include "meeting/desktopshare/VncViewDrop.h"

#include <QMimeData>
#include <QUrl>

namespace meeting::vncqt {

namespace vi = ::vncview::input;

DropPasteboard::DropPasteboard(const QMimeData& data)
{
    // Only text of its own: Qt also offers dropped links as text, which would be typed as URLs.
    if (data.hasFormat(QStringLiteral("text/plain")))
    {
        m_hasText = true;
        m_text = data.text().toStdU16String();
    }
    if (data.hasUrls())
        for (const QUrl& url : data.urls())
            if (url.isLocalFile())
                m_fileNames.push_back(url.toLocalFile().toStdU16String());
}

std::vector<std::string> DropPasteboard::Types() const
{
    std::vector<std::string> types;
    if (m_hasText)
        types.emplace_back(vi::kStringPboardType);
    if (!m_fileNames.empty())
        types.emplace_back(vi::kFilenamesPboardType);
    return types;
}

// A type with nothing behind it gives an empty list. Text goes by its flag, not its length: a
// dropped empty text still counts, as one empty string.
std::vector<std::u16string> DropPasteboard::StringsForType(const std::string& type) const
{
    if (type == vi::kStringPboardType && m_hasText)
        return {m_text};
    if (type == vi::kFilenamesPboardType)
        return m_fileNames;
    return {};
}

} // namespace meeting::vncqt
