// The device-parameter values that the user-to-user relay carries, written and read in one
// place so the writer and the reader cannot drift apart: audio (14 values), video (17 values)
// and the pan-tilt camera record.
#pragma once

#include "meetingcore/config/DeviceParams.h"
#include "meetingcore/config/RemoteDeviceParams.h"

#include <tinyxml2.h>

#include <cstddef>

// Wide texts the reader keeps: camera and capture device names, device and input lists.
inline constexpr size_t kRelayNameChars = 255;
inline constexpr size_t kRelayDeviceChars = 1023;

void WriteAudioParamValues(tinyxml2::XMLElement* parent, const AudioParam& param);
void WriteVideoParamValues(tinyxml2::XMLElement* parent, const VideoParam& param);
// Name, MediaID, DevIndex, Type, Port, BaudRate, AddrCode.
void WriteCameraParamValues(tinyxml2::XMLElement* parent, const RemoteCameraParam& camera);

// Absent integers leave the field unchanged; the flags of the video values read 0 when absent
// and AudioEngine reads 1.
void ReadAudioParamValues(tinyxml2::XMLElement* parent, AudioParam& param);
void ReadVideoParamValues(tinyxml2::XMLElement* parent, VideoParam& param);
void ReadCameraParamValues(tinyxml2::XMLElement* parent, RemoteCameraParam& camera);

// A wide text cut to at most maxChars characters.
std::wstring CutWide(const std::wstring& text, size_t maxChars);
