// The room's file services on loopback for the bridge's tests: the testbed's transfer server and
// file-list server (account "ann" with password "ann-pw", the room's password "room-pw"), a
// started session manager and the real file manager made on it and initialised on a work
// folder. The caller logs the file manager in with the listener it wants.
#pragma once

#include "TempDir.h"
#include "confproto/IFileManager.h"
#include "filemanager/FileManager.h"
#include "frameclient/IComponentFactory.h"
#include "frameclient/MainThreadDispatcher.h"
#include "sessionmanager/isessionmanager.h"
#include "testbed/file/FileTestServer.h"
#include "testbed/filelist/FileListTestServer.h"

#include <gtest/gtest.h>

#include <string>

namespace filesloop
{

constexpr uint16_t kTransferApp = 4;
constexpr uint16_t kListApp = 6;

class FileServiceLoopback
{
public:
    // Fails the test when a server, the session manager or the file manager cannot start.
    void Start(IComponentFactory* factory, const std::string& roomNodeID)
    {
        ASSERT_TRUE(transfer.Start(factory, kTransferApp, store.Path().string()));
        ASSERT_TRUE(files.Start(factory, kListApp, transfer.AppID(), transfer.AddressLink()));
        files.AddAccount("ann", "ann-pw");
        files.SetRoomPassword(roomNodeID, "room-pw");
        ASSERT_EQ(factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                           reinterpret_cast<void**>(&sessions)),
                  S_OK);
        ASSERT_EQ(sessions->Start(true), S_OK);
        HRESULT hr = E_FAIL;
        auto* inner = CFileManager::CreateInstance(nullptr, factory, &hr);
        ASSERT_EQ(hr, S_OK);
        void* out = nullptr;
        ASSERT_EQ(inner->NonDelegatingQueryInterface(IID_IFileManager, &out), S_OK);
        manager = static_cast<IFileManager*>(out);
        ASSERT_EQ(manager->Init(sessions, work.Path().c_str(), work.Path().c_str()), S_OK);
    }
    // The file manager first, then its sessions, then the servers.
    void Stop()
    {
        if (manager)
            manager->Release();
        manager = nullptr;
        DefaultMainLoop().Pump();
        if (sessions)
        {
            sessions->Stop();
            sessions->Release();
        }
        sessions = nullptr;
        files.Stop();
        transfer.Stop();
    }

    kes_test::TempDir store{"bridge-files-store"};
    kes_test::TempDir work{"bridge-files-work"};
    testbed::file::FileTestServer transfer;
    testbed::filelist::FileListTestServer files;
    ISessionManager2* sessions = nullptr;
    IFileManager* manager = nullptr;
};

} // namespace filesloop
