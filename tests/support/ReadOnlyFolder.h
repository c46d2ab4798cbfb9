// A folder made read-only for the calling thread while the object lives: its permissions lose
// every write bit, and a thread running as root (which writes anywhere) gives up the capability
// that lets it override them. Capabilities belong to a thread, so only the thread that made the
// object is held to the folder's permissions; the destructor gives both back.
#pragma once

#include <filesystem>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kes_test {

class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(std::filesystem::path folder) : m_folder(std::move(folder))
    {
        m_permissions = std::filesystem::status(m_folder).permissions();
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        m_dropped = SetOverride(false);
    }
    ~ReadOnlyFolder()
    {
        if (m_dropped)
            SetOverride(true);
        std::filesystem::permissions(m_folder, m_permissions);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    // Sets CAP_DAC_OVERRIDE in the thread's effective set; true when it changed.
    static bool SetOverride(bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) != 0)
            return false;
        const unsigned bit = 1u << CAP_DAC_OVERRIDE;
        const bool isOn = (data[0].effective & bit) != 0;
        if (isOn == on || !(data[0].permitted & bit))
            return false;
        data[0].effective = on ? (data[0].effective | bit) : (data[0].effective & ~bit);
        return ::syscall(SYS_capset, &header, data) == 0;
    }

    std::filesystem::path m_folder;
    std::filesystem::perms m_permissions{};
    bool m_dropped = false;
};

} // namespace kes_test
