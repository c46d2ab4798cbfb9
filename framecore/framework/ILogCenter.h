// The framework's logging service: the process-wide log manager and one leveled logger per
// module, whose levels come from "LogConfig.xml".
#pragma once

#include "framework/IUnknown.h"
#include "log/ILogMgr.h"

#include <cstdint>

// Called after the centre changed a logger's level, on the thread that applied the change,
// with the centre's lock held (the centre may be called again from it).
using LoggerLevelCallback = void (*)(int64_t loggerId, int32_t level);

// {E67F5F27-CB02-D0B6-62E2-500AB0C5B0D6}
inline constexpr IID IID_ILogCenter = {
    0xE67F5F27, 0xCB02, 0xD0B6, {0x62, 0xE2, 0x50, 0x0A, 0xB0, 0xC5, 0xB0, 0xD6}};

class ILogCenter : public IUnknown
{
public:
    // Null before the centre is initialised and after it is shut down.
    virtual Kestrune::ILogMgr* GetLogMgr() = 0;
    // writerTypes: Kestrune::LOG_WRITER_* bits. Registering a name again answers the same id
    // and replaces level and callback. 0 on failure.
    virtual int64_t RegisterLogger(const char* name, uint32_t writerTypes, int32_t level,
                                   LoggerLevelCallback callback) = 0;
    // S_OK in every case.
    virtual HRESULT UnregisterLogger(int64_t loggerId) = 0;
    // The writer follows the logger name, also for loggers registered later. S_OK or E_FAIL.
    virtual HRESULT AddLogWriter(const char* loggerName, Kestrune::ILogWriter* writer) = 0;
    virtual HRESULT RemoveLogWriter(const char* loggerName, Kestrune::ILogWriter* writer) = 0;

protected:
    ~ILogCenter() = default;
};
