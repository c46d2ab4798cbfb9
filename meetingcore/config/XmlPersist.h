// A small XML file store: one document with a "Root" element and one open section under it;
// values are the texts of the section's child elements. Saving writes a temporary file and
// renames it over the old one, so a crash never leaves half a file; a file that fails to load
// is moved aside (and logged) before a new one replaces it.
#pragma once

#include <tinyxml2.h>

#include <cstdint>
#include <string>

class CXmlPersist
{
public:
    // Texts read back keep at most this many bytes (cut at a character boundary).
    static constexpr size_t kMaxText = 255;

    CXmlPersist() = default;
    ~CXmlPersist();
    CXmlPersist(const CXmlPersist&) = delete;
    CXmlPersist& operator=(const CXmlPersist&) = delete;

    // Loads path, creating (and saving at once) the declaration and "Root" where missing.
    bool Open(const std::string& path);
    // Saves a dirty open section, then forgets the document.
    void Close();
    // Opens the root's child name, creating it when missing.
    bool OpenSection(const char* name);
    // Opens the root's child name only when it exists.
    bool FindSection(const char* name);
    // Saves the document when it changed, then closes the section; false when that save failed
    // (the document stays changed, so a later close tries again). Between DeferSaves and
    // SaveDeferred it only closes the section.
    bool CloseSection();

    // For writing many sections as one update of the file: section closes stop saving, and
    // SaveDeferred closes the open section and saves once when anything changed (false when
    // that save failed). Close and Open end a deferral with the save it owes.
    void DeferSaves();
    bool SaveDeferred();

    bool GetText(const char* key, char* buffer, size_t length);
    bool GetString(const char* key, std::string& text);
    bool GetInt(const char* key, int32_t& value);
    bool GetShort(const char* key, uint16_t& value);
    bool GetBool(const char* key, uint8_t& value);
    void SetString(const char* key, const std::string& text);
    void SetInt(const char* key, int32_t value);
    void SetShort(const char* key, uint16_t value);
    void SetBool(const char* key, uint8_t value);

    // Where a file that failed to load was moved; empty when none was.
    const std::string& GetSetAsidePath() const { return m_setAside; }
    bool Save();

private:
    bool OpenSectionImpl(const char* name, bool create);
    void MoveAside(int error);

    tinyxml2::XMLDocument m_doc;
    tinyxml2::XMLElement* m_pRoot = nullptr;
    tinyxml2::XMLElement* m_pSection = nullptr;
    bool m_bDirty = false;
    bool m_bDeferred = false;
    std::string m_path;
    std::string m_setAside;
};

// Cuts text to at most maxBytes without splitting a UTF-8 character.
void CutUtf8(std::string& text, size_t maxBytes);
