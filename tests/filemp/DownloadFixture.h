// Downloads through the file-transfer component, created by the framework's factory, from the
// testbed's file server on loopback. Trees are seeded into the server's store by the test.
#pragma once

#include "UploadFixture.h"

#include "confproto/IFileMP2.h"

#include <string>
#include <vector>

class DownloadFixture : public UploadFixture
{
protected:
    struct SeedFile
    {
        std::string name;            // announced by the server
        std::vector<uint8_t> bytes;  // what the download must yield
        bool compressed = false;     // stored as the output of gzip at gzipLevel
        std::string diskName = {};   // where the server keeps it, default the name
        int gzipLevel = 1;
    };

    void SetUp() override;
    void TearDown() override;

    // Writes the files into the server's store and makes them one download.
    void Seed(const std::vector<SeedFile>& files);
    // Into the fixture's local folder unless another is given.
    // unattended: a download the user did not start, under its own limits.
    uint32_t StartDownload(const std::wstring& wantedName = L"", uint8_t skipExisting = 0,
                           const std::string& folder = "", uint8_t unattended = 0);
    // Every file is in the local folder under its name, with its bytes.
    void ExpectDownloaded(const std::vector<SeedFile>& files);

    IFileMP2* m_fileMP = nullptr;
    TempFolder m_dst{"filemp-dst"};
};
