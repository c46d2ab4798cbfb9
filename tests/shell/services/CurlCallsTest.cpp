// libcurl is opened by the shell's first call of it, and each kind of option value (a number, a
// pointer, a function, a 64-bit size) reaches the library as curl reads it.
#include "shell/curlcalls/CurlCalls.h"

#include <curl/curl.h>

#include "LibraryLoaded.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Runs real libcurl calls against a small local file, so no server is needed. The fixture writes
// the file into a folder of its own before each test and removes both afterwards. Fetch sets up
// one easy handle, lets Collect gather the received bytes in the caller's string and returns
// curl's result, while Loaded asks by file name whether the library is in the process.
bool Loaded()
{
    return kes_test::LibraryLoaded(curlcalls::LibraryFileName());
}

// curl may call this several times per transfer, with data that has no terminating zero. Returning
// anything but size * count would make curl abort the transfer with a write error.
size_t Collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct EasyDeleter
{
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

class CurlCallsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char folder[] = "/tmp/kes-curlcalls-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_file = m_folder + "/body.txt";
        FILE* out = std::fopen(m_file.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fputs(kBody, out);
        std::fclose(out);
    }
    void TearDown() override
    {
        // The file goes first, because rmdir removes only an empty folder.
        std::remove(m_file.c_str());
        rmdir(m_folder.c_str());
    }

    // A transfer of the file, from its start or from `offset`.
    CURLcode Fetch(std::string* body, curl_off_t offset)
    {
        // A new handle for each call, so a resume offset never carries over to the next fetch.
        std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
        if (!curl)
            return CURLE_FAILED_INIT;
        const std::string url = "file://" + m_file;
        EXPECT_EQ(curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str()), CURLE_OK);
        // curl reads number options as long from a variable argument list, hence the L suffix.
        EXPECT_EQ(curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L), CURLE_OK);
        EXPECT_EQ(curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Collect), CURLE_OK);
        EXPECT_EQ(curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, body), CURLE_OK);
        if (offset > 0)
        {
            EXPECT_EQ(curl_easy_setopt(curl.get(), CURLOPT_RESUME_FROM_LARGE, offset), CURLE_OK);
        }
        const CURLcode result = curl_easy_perform(curl.get());
        if (result == CURLE_OK)
        {
            // This string belongs to the handle, so it is copied before the handle is freed.
            char* effective = nullptr;
            EXPECT_EQ(curl_easy_getinfo(curl.get(), CURLINFO_EFFECTIVE_URL, &effective), CURLE_OK);
            EXPECT_EQ(effective ? std::string(effective) : std::string(), url);
        }
        return result;
    }

    static constexpr const char* kBody = "the body of a file read over file:";
    std::string m_folder;
    std::string m_file;
};

TEST_F(CurlCallsTest, TheFirstCallOpensTheLibraryAndEveryKindOfOptionReachesIt)
{
    ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
    EXPECT_TRUE(Loaded());
    std::string body;
    EXPECT_EQ(Fetch(&body, 0), CURLE_OK);
    EXPECT_EQ(body, kBody);
    // A 64-bit offset: the library read it as such and started there.
    std::string rest;
    // Offset 4 skips "the ", so the result begins with "body of".
    EXPECT_EQ(Fetch(&rest, 4), CURLE_OK);
    EXPECT_EQ(rest, std::string(kBody).substr(4));
    EXPECT_STREQ(curl_easy_strerror(CURLE_FILESIZE_EXCEEDED), "Maximum file size exceeded");
}

TEST_F(CurlCallsTest, ListsAreMadeAndFreedByTheLibrary)
{
    curl_slist* list = curl_slist_append(nullptr, "Accept: application/json");
    ASSERT_NE(list, nullptr);
    // Appending returns the head of the list, so the new entry is found at list->next.
    list = curl_slist_append(list, "Content-Type: application/json");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->data, "Content-Type: application/json");
    curl_slist_free_all(list);
}

} // namespace
