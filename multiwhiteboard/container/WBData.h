// The records of one board: its view state, its document with pages and their objects, and the
// free functions that set their defaults, free them and give them their XML form ("Doc",
// "Page"). The board owns the records; the application reads them during notifications.
#pragma once

#include "multiwhiteboard/graphics/WBGraphics.h"

#include <tinyxml2.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace multiwhiteboard {

// Page pixels, width then height.
struct WBSize
{
    int32_t cx;
    int32_t cy;
    friend bool operator==(const WBSize&, const WBSize&) = default;
};

// The largest page count a document may announce: a sub-file count is 16 bits wide, and a
// larger count from a peer would only make us allocate pages nobody can fill.
inline constexpr int32_t kMaxDocPageCount = 65535;

struct WBStatusData
{
    int32_t m_page = 1; // from 1
    int32_t m_zoom = -1;
    int32_t m_rotationangle = 0;
    int32_t m_bkcolor_index = 0;
    uint32_t m_bkcolor = 0; // 0x00BBGGRR
    WBPoint m_indicator_point{0, 0};
    WBPoint m_lefttop_position{0, 0};
    std::string m_name; // UTF-8
};

struct WBPageData
{
    int32_t m_page_index = 1; // from 1
    WBSize m_page_size{800, 1024};
    // The background picture belongs to the document XML (a picture board's own page).
    bool m_is_save_bgstream = false;
    WBPictureGraphics* m_bg = nullptr;            // owned
    std::list<WBGraphicsObj*> m_graphicsobj_list; // owned, drawing order
};

struct WBDocData
{
    int32_t m_page_count = 1;
    WBSize m_page_size{800, 1024};
    int32_t m_doc_type = 1; // 1 paged document or picture, 2 one-file document
    // While false the document-level "BG" names the file.
    bool m_is_save_stream_in_page = false;
    GUID m_file_guid{};
    std::string m_file_path; // local only, never sent
    std::string m_file_name;
    std::string m_filext_name;
    std::vector<WBPageData*> m_page_vector; // owned
};

// Owns its pages: destroying it frees them.
struct WBData
{
    WBData() = default;
    WBData(const WBData&) = delete;
    WBData& operator=(const WBData&) = delete;
    ~WBData();

    WBStatusData m_status;
    WBDocData m_document;
};

void InitWBStatusData(WBStatusData* status);
// Resets the scalar fields; the page vector is the caller's to free first.
void InitWBDocData(WBDocData* document);

// Deletes every object, then the background, then the page. Null is ignored.
void FreeWBPageData(WBPageData* page);
// Frees every page of the vector and leaves the vector holding dangling pointers: the caller
// empties it.
void FreeWBDocPages(WBDocData* document);

// Page n (from 1) of the document, or null.
WBPageData* GetWBPage(WBDocData* document, int32_t page);
// Appends pages count + 1 .. count + n of the document's page size.
void AppendWBPages(WBDocData* document, int32_t count);

// Creates the page's background picture when missing and sets its file, stream and outline
// from the rectangle 0, 0, width, height. The name is stored as given.
void SetPageBackground(WBPageData* page, const GUID& guid, const std::string& name, uint32_t pos,
                       uint32_t length, bool keepInXml, int32_t width, int32_t height);

bool WriteWBDocData(const WBDocData* document, tinyxml2::XMLElement* element);
bool WriteWBPageData(const WBPageData* page, tinyxml2::XMLElement* element);
// Replaces the document's pages with "Count" fresh ones and fills those that the element
// describes. False when "Count" is missing, below 1 or above kMaxDocPageCount, or a size
// is missing; the document is then unchanged.
bool ReadWBDocData(WBDocData* document, const tinyxml2::XMLElement* element);
// False when "Id" is missing, the background lacks a required attribute, or an object element
// has no "Type"; objects read before that stay on the page.
bool ReadWBPageData(WBPageData* page, const tinyxml2::XMLElement* element);

} // namespace multiwhiteboard
