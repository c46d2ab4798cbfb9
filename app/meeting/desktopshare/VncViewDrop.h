// What is dropped on the desktop-share viewer's view, as the pasteboard its connection types
// from: the dropped text, else the dropped local files' names.
#pragma once

#include "viewerinput/ConnectionWindow.h"

#include <string>
#include <vector>

class QMimeData;

namespace meeting::vncqt {

class DropPasteboard final : public ::vncview::input::IPasteboard
{
public:
    // Read at once: the drop's data lives only as long as its event.
    explicit DropPasteboard(const QMimeData& data);

    std::vector<std::string> Types() const override;
    std::vector<std::u16string> StringsForType(const std::string& type) const override;

private:
    bool m_hasText = false;
    std::u16string m_text;
    std::vector<std::u16string> m_fileNames;
};

} // namespace meeting::vncqt
