// Applies the room's whiteboard messages to the boards: the whole tree after login, and the
// insert, modify and delete of single nodes by item path. Runs on the dispatcher thread. A
// malformed path or element is ignored; what earlier steps applied stays.
#pragma once

#include "multiwhiteboard/IMultiWBContainer.h"
#include "multiwhiteboard/IXMLDocMsgParser.h"

#include <tinyxml2.h>

#include <string>

namespace multiwhiteboard {

class XMLDocMsgParser : public IXMLDocMsgParser
{
public:
    // Until a container is set every operation does nothing.
    void SetContainer(IMultiWBContainer* container) { m_container = container; }

    bool OnLoginRep(uint16_t result) override;
    bool OnBye() override;
    bool OnClearDoc() override;
    bool ParseDoc(const char* text, uint32_t length) override;
    bool InsertWBFileNode(uint8_t operation, uint8_t flag, const char* path, const char* reserved,
                          const char* xml) override;
    bool ModifyNode(const char* path, const char* xml) override;
    bool DeleteNode(const char* path) override;

private:
    bool ApplySel(const tinyxml2::XMLElement* sel);
    bool ApplyBoard(const tinyxml2::XMLElement* item);
    bool ApplyFile(WBContainer* board, const tinyxml2::XMLElement* file);
    bool ApplyFiles(WBContainer* board, const tinyxml2::XMLElement* first);
    bool ApplyTool(WBContainer* board, const tinyxml2::XMLElement* tool);
    bool ApplyBoardNode(WBContainer* board, const std::string& name, const tinyxml2::XMLElement* element);
    bool ApplyDoc(WBContainer* board, const tinyxml2::XMLElement* doc);
    bool AddObjects(WBContainer* board, int32_t page, const char* xml);
    bool ModifyObject(WBContainer* board, int32_t page, const tinyxml2::XMLElement* obj);

    IMultiWBContainer* m_container = nullptr;
};

} // namespace multiwhiteboard
