/*
 * Owns at most one recording at a time and forwards the application's calls and the media threads'
 * data to it. A start builds the instance, lets it start, then points the media processor at this
 * object for each listed stream; a stop detaches the sinks first, then ends the instance and keeps
 * its error and kept time for later queries. m_lock guards the instance pointer, and calls that
 * find none answer with kept values or zero, or do nothing. Bind must come first, since without a
 * host starting and stopping have no effect.
 */
#include "meetingcore/recording/ConfRecorder.h"

#include "meetingcore/recording/ConfRecorderHost.h"
#include "meetingcore/recording/StandardConfRecorder.h"
#include "wmultiavmp/IMultiAVMP.h"

#include <utility>

using WBASELIB::WAutoLock;

CConfRecorder::~CConfRecorder()
{
    // The meeting has unbound a running recording already; what is left is stopped with the
    // components it holds, without asking a host that may be going away too.
    delete std::exchange(m_pInstance, nullptr);
}

void CConfRecorder::Bind(IConfRecorderHost* host)
{
    m_pHost = host;
}

void CConfRecorder::Unbind()
{
    // Needs the host still set: StopRecord returns at once without one, leaving the sinks and the
    // instance in place.
    StopRecord();
    m_pHost = nullptr;
}

int32_t CConfRecorder::StartRecord()
{
    if (!m_pHost)
        return 0;
    bool recording = false;
    {
        WAutoLock guard(&m_lock);
        recording = m_pInstance != nullptr;
    }
    if (recording)
        StopRecord();
    int32_t result = 0;
    {
        WAutoLock guard(&m_lock);
        // The local user id is read here, on the main thread, and kept by the recording, so
        // its media-thread sink never asks the participant manager.
        auto* instance = new CStandardConfRecorder(m_pHost, m_pHost->RecorderLocalUserID());
        m_pInstance = instance;
        m_nRecordError = 0;
        m_nKeptTime = 0;
        // The list must be set before the start, which reads it to create mixer sources for the
        // local user's audio already listed.
        instance->SetStreamMgr(&m_streams);
        result = instance->StartRecord();
        if (result == 1)
            m_strRecordPath = instance->GetRecordFilePath();
    }
    // Covers both 0 and 255: after 255 the instance still holds its components, and this stop
    // releases them and keeps the write error.
    if (result != 1)
    {
        StopRecord();
        return result;
    }
    if (IMultiAVMP* media = m_pHost->RecorderMediaProcessor())
    {
        for (const RecordStream& stream : m_streams.Streams())
            media->SetDataSink(stream.dwUserID, stream.dwValue, stream.bMediaType, stream.bMediaID, this);
    }
    return 1;
}

void CConfRecorder::StopRecord()
{
    if (!m_pHost)
        return;
    // The media processor lets go of the sink before the recording goes.
    if (IMultiAVMP* media = m_pHost->RecorderMediaProcessor())
        media->SetDataSink(0, 0, 0, 0, nullptr);
    CConfRecorderInstance* instance = nullptr;
    {
        WAutoLock guard(&m_lock);
        instance = std::exchange(m_pInstance, nullptr);
        if (instance)
        {
            instance->StopRecord();
            instance->Uninit();
            // Read after the stop, since the instance takes over the screen recorder's final error
            // and kept time only when it releases it.
            m_nRecordError = instance->GetRecordError();
            m_nKeptTime = instance->GetRecordKeptTime();
        }
    }
    // No media call can still be using it: OnMediaData holds m_lock while it works, and the
    // pointer was cleared under that lock.
    delete instance;
}

void CConfRecorder::PauseRecord()
{
    WAutoLock guard(&m_lock);
    if (m_pInstance)
        m_pInstance->PauseRecord();
}

void CConfRecorder::RestoreRecord()
{
    WAutoLock guard(&m_lock);
    if (m_pInstance)
        m_pInstance->RestoreRecord();
}

int32_t CConfRecorder::GetRecordState()
{
    WAutoLock guard(&m_lock);
    return m_pInstance ? m_pInstance->GetRecordState() : 0;
}

void CConfRecorder::Reserved1()
{
    WAutoLock guard(&m_lock);
    if (m_pInstance)
        m_pInstance->Reserved1();
}

void CConfRecorder::Reserved2()
{
    WAutoLock guard(&m_lock);
    if (m_pInstance)
        m_pInstance->Reserved2();
}

void CConfRecorder::UpdateRecordStream(uint32_t userId, uint8_t mediaType, uint8_t mediaId, bool add, uint32_t value)
{
    // The list changes even with no recording, so the next start sees it; a repeated add or the
    // removal of an unknown stream ends here and leaves the sinks alone.
    if (!m_streams.Update(userId, mediaType, mediaId, add, value))
        return;
    WAutoLock guard(&m_lock);
    if (!m_pInstance)
        return;
    if (IMultiAVMP* media = m_pHost ? m_pHost->RecorderMediaProcessor() : nullptr)
        media->SetDataSink(userId, value, mediaType, mediaId, add ? this : nullptr);
    m_pInstance->OnStreamChange(userId, mediaType, mediaId, add);
}

std::string CConfRecorder::GetRecordFilePath()
{
    WAutoLock guard(&m_lock);
    return m_strRecordPath;
}

int32_t CConfRecorder::GetRecordError()
{
    WAutoLock guard(&m_lock);
    return m_pInstance ? m_pInstance->GetRecordError() : m_nRecordError;
}

uint32_t CConfRecorder::GetRecordKeptTime()
{
    WAutoLock guard(&m_lock);
    return m_pInstance ? m_pInstance->GetRecordKeptTime() : m_nKeptTime;
}

uint32_t CConfRecorder::GetRecordTime()
{
    WAutoLock guard(&m_lock);
    return m_pInstance ? m_pInstance->GetRecordTime() : 0;
}

void CConfRecorder::OnMediaData(uint8_t mediaType, uint8_t mediaId, const uint8_t* data, uint32_t length,
                                uint32_t userId, uint64_t)
{
    WAutoLock guard(&m_lock);
    if (m_pInstance)
        m_pInstance->OnMediaData(mediaType, mediaId, data, length, userId);
}
