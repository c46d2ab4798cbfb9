#include "shell/EntryWindowKit.h"

#include "platform/ui/Alert.h"
#include "shell/TQCommonString.h"

namespace shell {

void ShowOkSheet(const QString& text, QWidget* window, std::function<void(int)> completion)
{
    if (!window)
        return;
    platform::ui::Alert alert;
    alert.messageText = QStringLiteral("");
    alert.informativeText = text;
    alert.style = platform::ui::AlertStyle::Warning;
    alert.buttons = {TQCommonString::getCommonStringByKey(QStringLiteral("Common_String_Ok"))};
    platform::ui::BeginSheet(alert, *window, std::move(completion));
}

} // namespace shell
