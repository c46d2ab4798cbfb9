/*
 * Converts audio, video and camera records to and from child values of an XML element. Each writer
 * adds its fields under the names that the matching reader looks up, so a renamed or added value
 * has to change in both. The readers update a record supplied by the caller, and what an absent
 * value does depends on the helper: ReadParamInt and ReadByte keep the field, while ReadFlag
 * yields 0. A record that is reused for several messages can therefore carry integers over from an
 * earlier one, but not the video flags.
 */
#include "meetingcore/config/ConfParamXml.h"

#include "confproto/ConfXmlMsg.h"


using tinyxml2::XMLElement;

namespace {

void ReadParamInt(XMLElement* parent, const char* name, int32_t& value)
{
    XmlMsg_GetValInt(parent, name, &value);
}

// Reads through a 32-bit local because the getter stores an int32_t, which would overrun a
// one-byte field. The cast keeps the low 8 bits, so 1 stays 1 and 257 also becomes 1.
void ReadByte(XMLElement* parent, const char* name, uint8_t& value)
{
    int32_t raw = value;
    if (XmlMsg_GetValInt(parent, name, &raw))
        value = static_cast<uint8_t>(raw);
}

// Starts from 0 and ignores whether the value was found, so an absent flag is the same as one sent
// as 0.
uint8_t ReadFlag(XMLElement* parent, const char* name)
{
    int32_t raw = 0;
    XmlMsg_GetValInt(parent, name, &raw);
    return static_cast<uint8_t>(raw);
}

} // namespace

// The limit counts wchar_t units without the terminator: 300 units cut at 255 leave the first 255,
// and a text of exactly 255 is returned whole.
std::wstring CutWide(const std::wstring& text, size_t maxChars)
{
    return text.size() > maxChars ? text.substr(0, maxChars) : text;
}

// The one-byte flags are widened with int32_t{...}; the braces make the compiler refuse a field
// type that might not fit. The last device names are not sent, as they have no value here.
void WriteAudioParamValues(XMLElement* parent, const AudioParam& param)
{
    XmlMsg_AddValInt(parent, "CapDevId", param.nCapDevIndex);
    XmlMsg_AddValInt(parent, "PlayDevId", param.nPlayDevIndex);
    XmlMsg_AddValInt(parent, "CapInput", param.nCapInput);
    XmlMsg_AddValInt(parent, "CapVolume", param.nCapVolume);
    XmlMsg_AddValInt(parent, "PlayVolume", param.nPlayVolume);
    XmlMsg_AddValInt(parent, "CapVolumeAutoAdjust", int32_t{param.bCapVolumeAutoAdjust});
    XmlMsg_AddValInt(parent, "EncoderID", param.nEncoderID);
    XmlMsg_AddValInt(parent, "AEC", param.nAEC);
    XmlMsg_AddValInt(parent, "ANS", param.nANS);
    XmlMsg_AddValInt(parent, "FEC", param.nFEC);
    XmlMsg_AddValInt(parent, "AGC", param.nAGC);
    XmlMsg_AddValInt(parent, "VAD", param.nVAD);
    XmlMsg_AddValInt(parent, "AutoAdjust", int32_t{param.bAutoAdjust});
    XmlMsg_AddValInt(parent, "AudioEngine", param.bAudioEngine);
}

void WriteVideoParamValues(XMLElement* parent, const VideoParam& param)
{
    XmlMsg_AddValInt(parent, "EncoderID", param.nEncoderID);
    XmlMsg_AddValInt(parent, "EncoderMode", param.nEncoderMode);
    XmlMsg_AddValInt(parent, "FrameRate", param.nFrameRate);
    XmlMsg_AddValInt(parent, "VBRQuality", param.nVBRQuality);
    XmlMsg_AddValInt(parent, "Bitrate", param.nBitrate);
    XmlMsg_AddValInt(parent, "KeyFrameInterval", param.nKeyFrameInterval);
    XmlMsg_AddValInt(parent, "CapDevId", param.nCapDevIndex);
    XmlMsg_AddValInt(parent, "Width", param.nWidth);
    XmlMsg_AddValInt(parent, "Heigth", param.nHeigth);
    XmlMsg_AddValInt(parent, "VideoInput", param.nVideoInput);
    XmlMsg_AddValInt(parent, "VideoStandand", param.nVideoStandand);
    XmlMsg_AddValInt(parent, "AutoAdjust", int32_t{param.bAutoAdjust});
    XmlMsg_AddValInt(parent, "Denoise", int32_t{param.bDenoise});
    XmlMsg_AddValInt(parent, "VSlip", int32_t{param.bVSlip});
    XmlMsg_AddValInt(parent, "ShowSysTime", int32_t{param.bShowSysTime});
    XmlMsg_AddValInt(parent, "ShowUserName", int32_t{param.bShowUserName});
    XmlMsg_AddValInt(parent, "DefCamera", int32_t{param.bDefCamera});
}

void WriteCameraParamValues(XMLElement* parent, const RemoteCameraParam& camera)
{
    // The cut text is a temporary that lives until the call returns, so its c_str() must not be
    // kept in a variable for later use.
    XmlMsg_AddValWString(parent, "Name", CutWide(camera.strName, kRelayNameChars).c_str());
    XmlMsg_AddValInt(parent, "MediaID", camera.nMediaID);
    XmlMsg_AddValInt(parent, "DevIndex", camera.param.nDevIndex);
    XmlMsg_AddValInt(parent, "Type", camera.param.nCameraType);
    XmlMsg_AddValInt(parent, "Port", camera.param.nControlPort);
    XmlMsg_AddValInt(parent, "BaudRate", camera.param.nBaudRate);
    XmlMsg_AddValInt(parent, "AddrCode", camera.param.nAddrCode);
}

void ReadAudioParamValues(XMLElement* parent, AudioParam& param)
{
    ReadParamInt(parent, "CapDevId", param.nCapDevIndex);
    ReadParamInt(parent, "PlayDevId", param.nPlayDevIndex);
    ReadParamInt(parent, "CapInput", param.nCapInput);
    ReadParamInt(parent, "CapVolume", param.nCapVolume);
    ReadParamInt(parent, "PlayVolume", param.nPlayVolume);
    ReadByte(parent, "CapVolumeAutoAdjust", param.bCapVolumeAutoAdjust);
    ReadParamInt(parent, "EncoderID", param.nEncoderID);
    ReadParamInt(parent, "AEC", param.nAEC);
    ReadParamInt(parent, "ANS", param.nANS);
    ReadParamInt(parent, "FEC", param.nFEC);
    ReadParamInt(parent, "AGC", param.nAGC);
    ReadParamInt(parent, "VAD", param.nVAD);
    ReadByte(parent, "AutoAdjust", param.bAutoAdjust);
    // Set before the read so that a message without "AudioEngine" gives 1 and not whatever the
    // record held.
    param.bAudioEngine = 1;
    ReadParamInt(parent, "AudioEngine", param.bAudioEngine);
}

void ReadVideoParamValues(XMLElement* parent, VideoParam& param)
{
    ReadParamInt(parent, "EncoderID", param.nEncoderID);
    ReadParamInt(parent, "EncoderMode", param.nEncoderMode);
    ReadParamInt(parent, "FrameRate", param.nFrameRate);
    ReadParamInt(parent, "VBRQuality", param.nVBRQuality);
    ReadParamInt(parent, "Bitrate", param.nBitrate);
    ReadParamInt(parent, "KeyFrameInterval", param.nKeyFrameInterval);
    ReadParamInt(parent, "CapDevId", param.nCapDevIndex);
    ReadParamInt(parent, "Width", param.nWidth);
    ReadParamInt(parent, "Heigth", param.nHeigth);
    ReadParamInt(parent, "VideoInput", param.nVideoInput);
    ReadParamInt(parent, "VideoStandand", param.nVideoStandand);
    // These flags are assigned even when absent: a record with bDenoise 1 drops to 0 if the
    // message has no "Denoise", while a missing "Width" keeps the old width.
    param.bDenoise = ReadFlag(parent, "Denoise");
    param.bVSlip = ReadFlag(parent, "VSlip");
    param.bAutoAdjust = ReadFlag(parent, "AutoAdjust");
    param.bShowSysTime = ReadFlag(parent, "ShowSysTime");
    param.bShowUserName = ReadFlag(parent, "ShowUserName");
    param.bDefCamera = ReadFlag(parent, "DefCamera");
}

void ReadCameraParamValues(XMLElement* parent, RemoteCameraParam& camera)
{
    // One element more than the limit leaves room for the terminator, so a name cut to 255 by
    // WriteCameraParamValues fits whole. When the read fails, strName keeps its old text.
    wchar_t name[kRelayNameChars + 1] = {};
    if (XmlMsg_GetValWString(parent, "Name", name, kRelayNameChars + 1))
        camera.strName = name;
    ReadParamInt(parent, "MediaID", camera.nMediaID);
    ReadParamInt(parent, "DevIndex", camera.param.nDevIndex);
    ReadParamInt(parent, "Type", camera.param.nCameraType);
    ReadParamInt(parent, "Port", camera.param.nControlPort);
    ReadParamInt(parent, "BaudRate", camera.param.nBaudRate);
    ReadParamInt(parent, "AddrCode", camera.param.nAddrCode);
}
