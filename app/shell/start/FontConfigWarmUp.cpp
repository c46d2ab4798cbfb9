#include "shell/start/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <system_error>
#include <utility>

namespace shell {

FontConfigWarmUp::FontConfigWarmUp(std::function<void()> read)
{
    if (!read)
        read = [] { FcInit(); };
    try
    {
        m_thread = std::thread(std::move(read));
    }
    catch (const std::system_error&)
    {
        // No thread to spare: Qt reads the configuration itself, as it always could.
    }
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace shell
