/*
 * Keeps one XML document in memory and serves typed reads and writes on the children of its open
 * section. Open loads the file or starts a new document, OpenSection or FindSection picks the
 * section the getters and setters work on, and closing that section writes the whole document if
 * anything changed. Setters touch only memory and raise m_bDirty, and a successful Save lowers it
 * again. A deferral holds back the saves of section closes until SaveDeferred or Close ends it.
 */
#include "meetingcore/config/XmlPersist.h"

#include "meetingcore/ConfLog.h"
#include "wbase/WFileReplace.h"
#include "wbase/WXmlNode.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;
using tinyxml2::XMLError;

// text[end] is the first byte to be dropped, and if it is a continuation byte the cut falls inside
// a character. With "abc" plus a three-byte character and maxBytes 4, text[4] is a continuation
// byte, so end steps back to 3 and "abc" remains.
void CutUtf8(std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return;
    size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

CXmlPersist::~CXmlPersist()
{
    Close();
}

void CXmlPersist::MoveAside(int error)
{
    char stamp[32] = {};
    const time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    // Never over an earlier set-aside file: each may be the only copy of someone's settings.
    std::string aside = m_path + ".broken-" + stamp;
    // The stamp counts in seconds, so a second failure within the same second gets "-1", then
    // "-2", until a free name is found.
    for (int n = 1; ::access(aside.c_str(), F_OK) == 0; ++n)
        aside = m_path + ".broken-" + stamp + "-" + std::to_string(n);
    if (std::rename(m_path.c_str(), aside.c_str()) == 0)
    {
        m_setAside = aside;
        ConfLog("CXmlPersist::Open %s failed to load (error %d), kept as %s.\n", m_path.c_str(),
                error, aside.c_str());
    }
    else
        ConfLog("CXmlPersist::Open %s failed to load (error %d) and could not be moved aside "
                "(errno %d).\n",
                m_path.c_str(), error, errno);
}

bool CXmlPersist::Open(const std::string& path)
{
    // Must run before m_path changes, since a save still owed belongs to the previous file.
    Close();
    m_path = path;
    m_setAside.clear();
    XMLError result = m_doc.LoadFile(path.c_str());
    // A document whose top element is not ours cannot take a "Root" beside it (XML allows
    // one top element): it is kept aside like a damaged one.
    if (result == tinyxml2::XML_SUCCESS && !m_doc.FirstChildElement("Root") && m_doc.RootElement())
        result = tinyxml2::XML_ERROR_PARSING_ELEMENT;
    if (result != tinyxml2::XML_SUCCESS)
    {
        // Keep what the user had: a damaged file may still hold settings worth recovering.
        if (result != tinyxml2::XML_ERROR_FILE_NOT_FOUND)
            MoveAside(result);
        // Drops whatever the failed load left in the document, so that the new declaration becomes
        // its first node.
        m_doc.Clear();
        m_doc.InsertFirstChild(m_doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
        m_bDirty = true;
    }
    m_pRoot = m_doc.FirstChildElement("Root");
    // Reached for a new document and also for a loaded file that holds no element at all. If this
    // save fails Open still succeeds, and m_bDirty stays set so that the next section close tries
    // again.
    if (!m_pRoot)
    {
        m_pRoot = m_doc.NewElement("Root");
        m_doc.InsertEndChild(m_pRoot);
        m_bDirty = true;
        Save();
    }
    return m_pRoot != nullptr;
}

bool CXmlPersist::Save()
{
    if (m_path.empty())
        return false;
    // CStrSize counts the terminating zero, which must not end up in the file, hence the size less
    // one below.
    tinyxml2::XMLPrinter printer;
    m_doc.Print(&printer);
    // Readers and a crash see the old or the new file whole, never a mix.
    if (!FrameReplaceFileWhole(m_path, printer.CStr(),
                               static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0)))
    {
        ConfLog("CXmlPersist::Save cannot write %s (errno %d).\n", m_path.c_str(), errno);
        return false;
    }
    m_bDirty = false;
    return true;
}

void CXmlPersist::Close()
{
    // The deferral has to end first, because CloseSection skips its save while m_bDeferred is set.
    // Clear then frees the nodes, so neither pointer may outlive it.
    SaveDeferred();
    CloseSection();
    m_doc.Clear();
    m_pRoot = nullptr;
    m_bDirty = false;
}

bool CXmlPersist::OpenSectionImpl(const char* name, bool create)
{
    if (!name || !*name || !m_pRoot)
        return false;
    // Closing may save the previous section's changes. A null or empty name returns before this
    // and leaves the open section as it is.
    CloseSection();
    m_pSection = m_pRoot->FirstChildElement(name);
    if (!m_pSection && create)
    {
        m_pSection = m_doc.NewElement(name);
        m_pRoot->InsertEndChild(m_pSection);
        // A newly created empty section counts as a change, so even an OpenSection made only for
        // reading can cause a save.
        m_bDirty = true;
    }
    return m_pSection != nullptr;
}

bool CXmlPersist::OpenSection(const char* name)
{
    return OpenSectionImpl(name, true);
}

bool CXmlPersist::FindSection(const char* name)
{
    return OpenSectionImpl(name, false);
}

bool CXmlPersist::CloseSection()
{
    if (!m_pSection)
        return true;
    const bool saved = !m_bDirty || m_bDeferred || Save();
    m_pSection = nullptr;
    return saved;
}

void CXmlPersist::DeferSaves()
{
    m_bDeferred = true;
}

bool CXmlPersist::SaveDeferred()
{
    if (!m_bDeferred)
        return true;
    m_bDeferred = false;
    m_pSection = nullptr;
    return !m_bDirty || Save();
}

// The length includes the terminating zero, so a buffer of 8 takes at most 7 bytes of text. An
// absent key leaves the buffer untouched.
bool CXmlPersist::GetText(const char* key, char* buffer, size_t length)
{
    if (!buffer || length == 0)
        return false;
    std::string text;
    if (!GetString(key, text))
        return false;
    CutUtf8(text, length - 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool CXmlPersist::GetString(const char* key, std::string& text)
{
    if (!m_pSection || !key)
        return false;
    // The output is assigned only when the key exists, so a caller can preset its default.
    const char* value = WXmlNode_GetChildText(m_pSection, key);
    if (!value)
        return false;
    text = value;
    CutUtf8(text, kMaxText);
    return true;
}

bool CXmlPersist::GetInt(const char* key, int32_t& value)
{
    if (!m_pSection || !key)
        return false;
    int parsed = 0;
    if (!WXmlNode_GetChildInt(m_pSection, key, &parsed))
        return false;
    value = parsed;
    return true;
}

bool CXmlPersist::GetShort(const char* key, uint16_t& value)
{
    int32_t parsed = 0;
    if (!GetInt(key, parsed))
        return false;
    // Keeps the low 16 bits: a stored 70000 reads back as 4464.
    value = static_cast<uint16_t>(parsed);
    return true;
}

bool CXmlPersist::GetBool(const char* key, uint8_t& value)
{
    int32_t parsed = 0;
    if (!GetInt(key, parsed))
        return false;
    // Undoes SetBool's signed form: 255 is written as -1 and comes back as 255.
    value = static_cast<uint8_t>(parsed);
    return true;
}

// Without an open section the value is silently dropped. Writing an equal value still marks the
// document as changed.
void CXmlPersist::SetString(const char* key, const std::string& text)
{
    if (!m_pSection || !key)
        return;
    WXmlNode_SetChildText(m_pSection, key, text.c_str());
    m_bDirty = true;
}

void CXmlPersist::SetInt(const char* key, int32_t value)
{
    if (!m_pSection || !key)
        return;
    WXmlNode_SetChildInt(m_pSection, key, value);
    m_bDirty = true;
}

void CXmlPersist::SetShort(const char* key, uint16_t value)
{
    SetInt(key, value);
}

void CXmlPersist::SetBool(const char* key, uint8_t value)
{
    // Written as a signed byte, as the file has always held it.
    SetInt(key, static_cast<int8_t>(value));
}
