/*
 * Turns message fields into little-endian bodies and back, and joins the fragments of a document.
 * A sender calls the length function first, provides at least that many bytes, then calls the
 * matching write function; both count the same fields, so a layout change has to touch both and
 * the decoder. On receipt DecodeXMLDocMsg checks and splits a body, and DispatchXMLDocMsg passes
 * the result to the parser, sending document fragments through XMLDocAssembler first. Decoded
 * pointers refer to the body, which must stay alive and unchanged until dispatch is done.
 */
#include "multiwhiteboard/docmsg/XMLDocMsgBody.h"

#include "multiwhiteboard/IXMLDocMsgParser.h"

#include <cstring>

namespace multiwhiteboard {

namespace {

uint8_t* PutU16(uint8_t* out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    return out + 2;
}

uint8_t* PutU32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    return out + 4;
}

uint16_t GetU16(const uint8_t* in)
{
    return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

uint32_t GetU32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
           (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
}

// A string field: u16 length including the NUL, then the bytes; absent is a zero length.
uint64_t FieldLength(const char* text)
{
    // "ab" takes 2 + 3 = 5 bytes, an empty string 3 and a null one 2, so empty and absent stay
    // distinct. The 64-bit sum lets a caller compare even huge texts with its limit before
    // writing.
    return 2 + (text ? std::strlen(text) + 1 : 0);
}

uint8_t* PutField(uint8_t* out, const char* text)
{
    if (!text)
        return PutU16(out, 0);
    const size_t length = std::strlen(text) + 1;
    // The prefix has 16 bits and counts the NUL, so text may have at most 65534 bytes; a body kept
    // within kWBMaxBodyLength meets this.
    out = PutU16(out, static_cast<uint16_t>(length));
    std::memcpy(out, text, length);
    return out + length;
}

// Reads a string field at offset; false when its length or its bytes pass the end. A present
// string gets its last byte set to NUL, whatever the peer put there.
bool TakeField(uint8_t* body, uint32_t length, uint32_t* offset, const char** text)
{
    // The first test must precede the subtraction, which is unsigned and would wrap to a huge
    // value if offset were past the end.
    if (*offset > length || length - *offset < 2)
        return false;
    const uint32_t fieldLength = GetU16(body + *offset);
    *offset += 2;
    if (length - *offset < fieldLength)
        return false;
    // This must return before the NUL is written: with a zero length, the index below would hit
    // the length prefix itself.
    if (fieldLength == 0)
    {
        *text = nullptr;
        return true;
    }
    body[*offset + fieldLength - 1] = 0;
    *text = reinterpret_cast<const char*>(body + *offset);
    *offset += fieldLength;
    return true;
}

} // namespace

std::vector<uint8_t> BuildLoginBody(uint32_t userId, uint32_t secondId, const GUID& roomId)
{
    // The layout adds up to 2 + 2 + 4 + 4 + 4 + 2 + 2 + 8 = 28 bytes, which is kWBLoginBodyLength;
    // a new field needs that constant raised.
    std::vector<uint8_t> body(kWBLoginBodyLength, 0);
    uint8_t* out = PutU16(body.data(), WBMSG_LOGIN_REQ);
    out += 2; // two zero bytes
    out = PutU32(out, userId);
    out = PutU32(out, secondId);
    out = PutU32(out, roomId.Data1);
    out = PutU16(out, roomId.Data2);
    out = PutU16(out, roomId.Data3);
    // Data4 is a byte array, so it is copied in order, unlike the three integers before it.
    std::memcpy(out, roomId.Data4, sizeof(roomId.Data4));
    return body;
}

std::vector<uint8_t> BuildBareBody(uint16_t type)
{
    std::vector<uint8_t> body(4, 0);
    PutU16(body.data(), type);
    return body;
}

uint64_t InsertBodyLength(const char* path, const char* reserved, const char* xml)
{
    // The 4 is the type plus one byte each for operation and flag. With path "a", reserved null
    // and xml "b" the body is 4 + 4 + 2 + 4 = 14 bytes.
    return 4 + FieldLength(path) + FieldLength(reserved) + FieldLength(xml);
}

uint64_t ModifyBodyLength(const char* path, const char* xml)
{
    return 2 + FieldLength(path) + FieldLength(xml);
}

uint64_t DeleteBodyLength(const char* path)
{
    return 2 + FieldLength(path);
}

uint32_t WriteInsertBody(uint8_t* out, uint8_t operation, uint8_t flag, const char* path, const char* reserved,
                         const char* xml)
{
    uint8_t* p = PutU16(out, WBMSG_INSERT_NODE);
    *p++ = operation;
    *p++ = flag;
    p = PutField(p, path);
    p = PutField(p, reserved);
    p = PutField(p, xml);
    return static_cast<uint32_t>(p - out);
}

uint32_t WriteModifyBody(uint8_t* out, const char* path, const char* xml)
{
    uint8_t* p = PutU16(out, WBMSG_MODIFY_NODE);
    p = PutField(p, path);
    p = PutField(p, xml);
    return static_cast<uint32_t>(p - out);
}

uint32_t WriteDeleteBody(uint8_t* out, const char* path)
{
    uint8_t* p = PutU16(out, WBMSG_DELETE_NODE);
    p = PutField(p, path);
    return static_cast<uint32_t>(p - out);
}

bool DecodeXMLDocMsg(uint8_t* body, uint32_t length, XMLDocMsg* out)
{
    *out = XMLDocMsg{};
    // Three bytes suffice only for types that reach the default case; each known type tests its
    // own minimum before reading further. After a false return, out may be partly filled.
    if (!body || length < 3)
        return false;
    out->type = GetU16(body);
    uint32_t offset = 2;
    switch (out->type)
    {
    case WBMSG_BYE:
    case WBMSG_CLEARDOC: return length == 4;
    case WBMSG_LOGIN_REP:
        if (length != 6)
            return false;
        out->result = GetU16(body + 2);
        return true;
    case WBMSG_INSERT_NODE:
        if (length < 6)
            return false;
        out->operation = body[2];
        out->flag = body[3];
        offset = 4;
        // Bytes after the third string are not ours to read.
        return TakeField(body, length, &offset, &out->path) && TakeField(body, length, &offset, &out->reserved) &&
               TakeField(body, length, &offset, &out->xml);
    case WBMSG_MODIFY_NODE:
        if (length < 4)
            return false;
        return TakeField(body, length, &offset, &out->path) && TakeField(body, length, &offset, &out->xml);
    case WBMSG_DELETE_NODE:
        // The path must fill the body exactly: "ab" has prefix 3, so the length must be 7.
        if (length < 4 || static_cast<uint32_t>(GetU16(body + 2)) + 4 != length)
            return false;
        return TakeField(body, length, &offset, &out->path);
    case WBMSG_DOC_FRAGMENT:
        // Ten header bytes and at least one byte of text, so an empty fragment is refused here.
        if (length < 11)
            return false;
        out->total = GetU32(body + 2);
        out->continuation = GetU16(body + 6);
        out->fragmentLength = GetU16(body + 8);
        if (static_cast<uint32_t>(out->fragmentLength) + 10 != length)
            return false;
        out->fragment = body + 10;
        return true;
    default: return true;
    }
}

XMLDocAssembler::Result XMLDocAssembler::Add(const XMLDocMsg& fragment)
{
    if (fragment.type != WBMSG_DOC_FRAGMENT || !fragment.fragment)
        return Result::Dropped;
    // Every fragment carries its own total, and completion is judged by the latest one. With total
    // 10 and fragments of 6 and 4 bytes, the first leaves 6 held and pending, the second reaches
    // 10 and completes. Bytes are appended in arrival order, as continuation only tells a first
    // fragment from a later one.
    const uint32_t total = fragment.total;
    if (!m_holding)
    {
        if (fragment.continuation != 0 || total > m_limit)
            return Result::Dropped;
        m_text.clear();
        m_capacity = total;
    }
    else if (fragment.continuation == 0 || total > m_capacity)
    {
        // A new first fragment is refused as well while a document is being joined; only
        // completion or Reset makes room for another.
        return Result::Dropped;
    }
    if (static_cast<uint64_t>(m_text.size()) + fragment.fragmentLength > total)
        return Result::Dropped;
    m_holding = true;
    m_text.append(reinterpret_cast<const char*>(fragment.fragment), fragment.fragmentLength);
    if (m_text.size() < total)
        return Result::Pending;
    // Complete: the caller parses Text(); the next document starts afresh.
    m_holding = false;
    // m_text is kept for the caller and cleared by the next accepted first fragment.
    m_capacity = 0;
    return Result::Complete;
}

void XMLDocAssembler::Reset()
{
    m_holding = false;
    m_capacity = 0;
    m_text.clear();
    // clear() alone would keep the buffer's capacity, which may be as large as the last document.
    m_text.shrink_to_fit();
}

// True means handed over, not applied: the parser's own results are not looked at.
bool DispatchXMLDocMsg(const XMLDocMsg& msg, XMLDocAssembler* assembler, IXMLDocMsgParser* parser)
{
    switch (msg.type)
    {
    case WBMSG_LOGIN_REP: parser->OnLoginRep(msg.result); return true;
    case WBMSG_BYE: parser->OnBye(); return true;
    case WBMSG_CLEARDOC: parser->OnClearDoc(); return true;
    case WBMSG_INSERT_NODE: parser->InsertWBFileNode(msg.operation, msg.flag, msg.path, msg.reserved, msg.xml); return true;
    case WBMSG_MODIFY_NODE: parser->ModifyNode(msg.path, msg.xml); return true;
    case WBMSG_DELETE_NODE: parser->DeleteNode(msg.path); return true;
    case WBMSG_DOC_FRAGMENT:
        // Add changes the assembler, so a fragment must go through it once: a caller that has
        // already added it must not dispatch it too.
        if (assembler->Add(msg) != XMLDocAssembler::Result::Complete)
            return false;
        parser->ParseDoc(assembler->Text().c_str(), static_cast<uint32_t>(assembler->Text().size()));
        return true;
    default: return false;
    }
}

} // namespace multiwhiteboard
