// The data container's receiver of the file manager's file-list events: it keeps the
// container's room-file list in step, then passes every event on to the meeting windows that
// listen, in the order they registered. The file-server login result goes to the current
// conference action instead, as message 208 on the main thread.
//
// No lock: registration and every event come on the main thread. A listener may register or
// unregister listeners while it is called; the event still reaches exactly those that were
// registered when it began.
#pragma once

#include "confproto/IFileListNotify.h"
#include "meetingcore/confctrl/container/IFileListListener.h"

#include <vector>

class CConfDataContainer;

class FileNotifyDispatcher final : public IFileListNotify
{
public:
    // The container must outlive the dispatcher (it owns it).
    explicit FileNotifyDispatcher(CConfDataContainer* container);
    FileNotifyDispatcher(const FileNotifyDispatcher&) = delete;
    FileNotifyDispatcher& operator=(const FileNotifyDispatcher&) = delete;

    // A listener added twice hears every event twice; RemoveNotify removes every entry of it.
    void AddNotify(IFileListListener* listener);
    void RemoveNotify(IFileListListener* listener);

    // The file-list notification handed to the file manager at the file-server login.
    IFileListNotify* AsFileListNotify() { return this; }

    // A missing record or GUID answers E_POINTER and reaches nobody.
    HRESULT OnAddFile(const WFILELISTITEM* item) override;
    HRESULT OnDelFile(const GUID* guid) override;
    HRESULT OnAddDir(const WFILELISTITEM* item) override;
    HRESULT OnDelDir(const GUID* guid) override;
    HRESULT OnRenameRep(const GUID* guid, const wchar_t* name, uint16_t result) override;
    HRESULT OnMoveFileRep(const GUID* guid, const GUID* parent, uint16_t result) override;
    HRESULT OnLoginResult(uint32_t userId, uint8_t right, int8_t saveFileEnabled, uint32_t result) override;

private:
    template <typename Call>
    void ForEachListener(Call call);

    CConfDataContainer* m_pContainer;
    std::vector<IFileListListener*> m_listeners;
};
