// Bodies of the whiteboard session's messages: built for sending, and checked and split on
// receipt. A received body is checked length by length before any field is read; strings are
// terminated in place, so the decoded texts point into the caller's body.
#pragma once

#include "multiwhiteboard/docmsg/XMLDocMsgDefs.h"
#include "wbase/WTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace multiwhiteboard {

// --- building --------------------------------------------------------------------------------

std::vector<uint8_t> BuildLoginBody(uint32_t userId, uint32_t secondId, const GUID& roomId);
// Bye, get-document and clear-document: the type and a zero u16.
std::vector<uint8_t> BuildBareBody(uint16_t type);
// The exact body length of an insert, modify or delete with these texts (null: absent).
uint64_t InsertBodyLength(const char* path, const char* reserved, const char* xml);
uint64_t ModifyBodyLength(const char* path, const char* xml);
uint64_t DeleteBodyLength(const char* path);
// Write the body into out, which holds at least the length above; the bytes written.
uint32_t WriteInsertBody(uint8_t* out, uint8_t operation, uint8_t flag, const char* path, const char* reserved,
                         const char* xml);
uint32_t WriteModifyBody(uint8_t* out, const char* path, const char* xml);
uint32_t WriteDeleteBody(uint8_t* out, const char* path);

// --- receiving -------------------------------------------------------------------------------

// One received message after the checks. Texts are null when absent.
struct XMLDocMsg
{
    uint16_t type = 0;
    uint16_t result = 0;    // login reply
    uint8_t operation = 0;  // insert
    uint8_t flag = 0;       // insert
    const char* path = nullptr;
    const char* reserved = nullptr;
    const char* xml = nullptr;
    uint32_t total = 0;        // document fragment: the whole document's length
    uint16_t continuation = 0; // 0 in the first fragment
    const uint8_t* fragment = nullptr;
    uint16_t fragmentLength = 0;
};

// False when the body fails a check (the message is dropped). A type the client does not
// receive decodes with only its type set; the caller ignores it.
bool DecodeXMLDocMsg(uint8_t* body, uint32_t length, XMLDocMsg* out);

// Joins the fragments of one document. Hostile totals are bounded: a document announced
// larger than the limit is dropped, and the buffer grows with what actually arrives.
class XMLDocAssembler
{
public:
    static constexpr uint32_t kDefaultLimit = 64u << 20;
    explicit XMLDocAssembler(uint32_t limit = kDefaultLimit) : m_limit(limit) {}

    enum class Result
    {
        Dropped,  // failed a check; a partial document stays as it was
        Pending,  // taken, more fragments to come
        Complete, // Text() holds the whole document, NUL-terminated, until the next Add
    };
    Result Add(const XMLDocMsg& fragment);
    const std::string& Text() const { return m_text; }
    bool Holding() const { return m_holding; }
    void Reset();

private:
    uint32_t m_limit;
    bool m_holding = false;
    uint32_t m_capacity = 0; // the total announced by the first fragment
    std::string m_text;
};

class IXMLDocMsgParser;

// Hands an accepted message to the parser: login reply, bye, clear, insert, modify, delete, and
// a document once its last fragment arrived. Other types are ignored. False when nothing was
// handed over (an ignored type, a dropped or pending fragment).
bool DispatchXMLDocMsg(const XMLDocMsg& msg, XMLDocAssembler* assembler, IXMLDocMsgParser* parser);

} // namespace multiwhiteboard
