// The remote document conversion component behind IRemoteFileConvert. Convert and Cancel run
// on the caller's thread; the file manager's per-file events come to a worker thread of the
// component's own, through its file channel. The job list is guarded by the component's lock,
// which is never held while the client's notify target is called. The file manager is called
// under it only to start an upload, so that the upload's first event finds its job.
#pragma once

#include "confproto/IFileManager.h"
#include "framework/FrameUnknown.h"
#include "multiwhiteboard/IMsgDispatcher.h"
#include "multiwhiteboard/IRemoteFileConvert.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace multiwhiteboard {

class MsgDispatcher;

class IRemoteFileConvertImp : public FRAMEWORKSDK::CFrameUnknown,
                              public IFileMangerMsgHandler,
                              public IRemoteFileConvert
{
public:
    // Paths of this many bytes or more are refused, reported later as kind 5.
    static constexpr size_t kMaxPathBytes = 4096;
    static constexpr size_t kMaxDisplayNameChars = 1040;

    // The class table's create function. Null without hr; null and E_FAIL without a context.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* context, HRESULT* hr);
    ~IRemoteFileConvertImp() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    HRESULT Initialize(IUnknown* fileManager) override;
    HRESULT Create(IRemoteFileConvertNotify* notify) override;
    HRESULT Destroy() override;
    uint32_t Convert(const GUID& parent, const char* path, uint8_t saveInServer, const char* convertFormat,
                     int32_t dpiQuality) override;
    HRESULT Cancel(uint32_t jobId) override;

    // Worker thread: one event of a job's file.
    void OnMsg(HandlerMsg* msg) override;

    // Jobs held (tests).
    size_t JobCount();

private:
    // The framework ends: as Destroy, so the worker stops and the jobs' transfers stop while
    // the file manager still runs. The exit counts as a call of the owner's thread.
    void OnFrameExit() override;

    struct Job
    {
        GUID job_guid{};
        GUID parent_guid{};
        uint32_t job_id = 0;
        uint32_t failed = 0; // refused before upload
        uint32_t file_id = 0;
        std::string path;
        uint8_t save_in_server = 0;
        std::string convert_format; // kept whole, however long
        int32_t dpi_quality = 0;
    };

    IRemoteFileConvertImp(IUnknown* outer, IUnknown* context);
    void OnFileEvent(uint32_t event, uint32_t fileId, uint16_t state);
    IFileManager* FileManager();

    IUnknown* m_context;
    std::unique_ptr<MsgDispatcher> m_dispatcher;
    std::mutex m_lock; // guards the file manager pointer, the next id and the jobs
    IFileManager* m_file_manager = nullptr;
    uint32_t m_next_job_id = 1;
    std::vector<Job> m_jobs; // in creation order
    std::atomic<IRemoteFileConvertNotify*> m_notify{nullptr};
};

} // namespace multiwhiteboard
