// A presenter for the open and save panels that answers for the user in the tests: it records
// each panel put on the screen, and the test then answers the last one through its Finish.
#pragma once

#include "platform/ui/OpenPanel.h"

namespace wbtestpanels {

struct Answerer final : platform::ui::IOpenPanelPresenter
{
    void Present(platform::ui::OpenPanel& panel) override
    {
        ++presented;
        last = &panel;
    }
    int presented = 0;
    platform::ui::OpenPanel* last = nullptr;
};

} // namespace wbtestpanels
