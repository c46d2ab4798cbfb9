/*
 * Runs the file-transfer component against the server that the upload fixture sets up. A test
 * first seeds files into the server's store, then starts a download and, once it has ended,
 * compares the local folder with the seeded bytes. The component exists only between SetUp and
 * TearDown, and it uses the upload fixture's client.
 */
#include "DownloadFixture.h"

#include "wbase/WSysUtil.h"

void DownloadFixture::SetUp()
{
    UploadFixture::SetUp();
    ASSERT_EQ(m_factory->CreateComponent(CLSID_FileMP2, IID_IFileMP2, nullptr, reinterpret_cast<void**>(&m_fileMP)),
              S_OK);
    ASSERT_EQ(m_fileMP->Initialize(m_client), S_OK);
}

void DownloadFixture::TearDown()
{
    // Null when SetUp failed before creating the component, as TearDown runs even then. The
    // release comes before the base tear-down because the component was initialized with the
    // base's client.
    if (m_fileMP)
        m_fileMP->Release();
    m_fileMP = nullptr;
    UploadFixture::TearDown();
}

void DownloadFixture::Seed(const std::vector<SeedFile>& files)
{
    std::vector<testbed::file::SeedSubFile> seeds;
    for (const SeedFile& file : files)
    {
        testbed::file::SeedSubFile seed;
        seed.name = file.name;
        seed.diskName = file.diskName;
        seed.compressed = file.compressed;
        const std::string stored = m_server.StoredPath(GuidText(), file.diskName.empty() ? file.name : file.diskName);
        if (file.compressed)
        {
            const std::string plain = m_temp / "plain";
            WriteFile(plain, file.bytes);
            // The redirection below cannot create folders, so the target is written empty first
            // and then refilled with gzip's output.
            WriteFile(stored, {});
            ASSERT_EQ(Shell("gzip -" + std::to_string(file.gzipLevel) + " -c '" + plain + "' > '" + stored + "'"), 0);
        }
        else
            WriteFile(stored, file.bytes);
        seeds.push_back(seed);
    }
    ASSERT_TRUE(m_server.SeedDownload(GuidText(), seeds));
}

uint32_t DownloadFixture::StartDownload(const std::wstring& wantedName, uint8_t skipExisting,
                                       const std::string& localFolder, uint8_t unattended)
{
    const WBASE_NOTIFY notify = RecordingNotify();
    const std::string link = m_server.AddressLink();
    const std::wstring folder = WBASELIB::Utf8ToWide((localFolder.empty() ? m_dst.Path() : localFolder).c_str());
    const uint32_t id = m_fileMP->StartRecvFile(&m_guid, kUserID, kCheckCode, kAppID, link.c_str(), folder.c_str(),
                                                wantedName.c_str(), skipExisting, m_temp.Path().c_str(), &notify,
                                                unattended);
    // A zero id means that nothing was started.
    EXPECT_NE(id, 0u) << "the download did not start";
    return id;
}

void DownloadFixture::ExpectDownloaded(const std::vector<SeedFile>& files)
{
    for (const SeedFile& file : files)
        EXPECT_EQ(ReadFile(m_dst / file.name), file.bytes) << file.name;
}
