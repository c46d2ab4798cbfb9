/*
 * Moves configuration groups between records and objects, with one function object per group
 * listing the fields that go both ways. RecordToObject and ObjectToRecord check for null and run
 * such a list; the larger converters do this themselves and then add the parts that need their own
 * handling: nested objects, the custom parameters and the proxy's fixed text fields. Groups with
 * lists need ConfigToObject or ConfigToRecord as the copy, the others use the plain ones. A null
 * nested object is skipped without changing the answer, so true does not mean that every part was
 * carried.
 */
#include "bridge/converters/ConfigConverters.h"

#include "bridge/converters/ConfigParamFields.h"
#include "bridge/converters/TextConverters.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

// The lists of the login and client configuration: towards the object the list is emptied and
// refilled, towards the record the texts are appended.
struct ConfigToObject : ToObject
{
    using ToObject::operator();
    // The using above is needed: without it this overload would hide the number and text overloads
    // of ToObject.
    void operator()(const std::list<std::string>& record, QStringList& object) const
    {
        CPPTOOC_StringList(record, &object);
    }
};

struct ConfigToRecord : ToRecord
{
    using ToRecord::operator();
    // Because texts are appended, a second conversion into the same record adds them again.
    void operator()(std::list<std::string>& record, const QStringList& object) const
    {
        OCTOCPP_StringList(object, &record);
    }
};

// A function object and not a plain function template, so that it can be passed as one argument
// and then called with either direction's record, object and copy types.
struct RoomConfigFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.bEnableWB, object.bEnableWB);
        copy(record.bEnableApp, object.bEnableApp);
        copy(record.bEnableMedia, object.bEnableMedia);
        copy(record.bEnableChat, object.bEnableChat);
        copy(record.bEnableFile, object.bEnableFile);
        copy(record.bEnableVote, object.bEnableVote);
        copy(record.bEnableAudio, object.bEnableAudio);
        copy(record.bEnableVideo, object.bEnableVideo);
        copy(record.bEnableMultiVideo, object.bEnableMultiVideo);
        copy(record.bEnableDualDisp, object.bEnableDualDisp);
        copy(record.bEnableAVMix, object.bEnableAVMix);
        copy(record.bWndMode, object.bWndMode);
        copy(record.dwAudioBrdCount, object.dwAudioBrdCount);
        copy(record.dwVideoBrdCount, object.dwVideoBrdCount);
        copy(record.dwVideoRcvCountChair, object.dwVideoRcvCountChair);
        copy(record.dwVideoRcvCountAttender, object.dwVideoRcvCountAttender);
        copy(record.dwVideoWidth, object.dwVideoWidth);
        copy(record.dwVideoHeight, object.dwVideoHeight);
        copy(record.dwVideoBitrate, object.dwVideoBitrate);
        copy(record.dwVideoFrameRate, object.dwVideoFrameRate);
        copy(record.dwMediaBitrate, object.dwMediaBitrate);
    }
};

// The client configuration's fields that both directions carry, but for the capability
// sub-object, the custom parameters and the room configuration.
struct ClientConfigFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.strClientVersion, object.strClientVersion);
        copy(record.strGroupName, object.strGroupName);
        copy(record.strProductName, object.strProductName);
        copy(record.strProductID, object.strProductID);
        copy(record.wFrontSrvAppID, object.wFrontSrvAppID);
        copy(record.wRoomAppID, object.wRoomAppID);
        copy(record.Series, object.Series);
        copy(record.ClientType, object.ClientType);
        copy(record.TerminalType, object.TerminalType);
        copy(record.bUseVirtualChannel, object.bUseVirtualChannel);
        copy(record.bSupportScreenDevice, object.bSupportScreenDevice);
        copy(record.bShowUserListTree, object.bShowUserListTree);
        copy(record.bOverlayNameOnLocal, object.bOverlayNameOnLocal);
        copy(record.bOverlayNameOnRemote, object.bOverlayNameOnRemote);
        copy(record.nInitWndMode, object.nInitWndMode);
        copy(record.nInitWndVideoRelayID, object.nInitWndVideoRelayID);
        copy(record.nInitWndDataActive, object.nInitWndDataActive);
        copy(record.nMaxVideoSplitCount, object.nMaxVideoSplitCount);
        copy(record.bDataFullMode, object.bDataFullMode);
        copy(record.strAdConfigLink, object.strAdConfigLink);
        // The one list here: the plain ToObject and ToRecord have no overload for it, so this
        // group must be walked with the Config copies.
        copy(record.lsDefServer, object.lsDefServer);
    }
};

// Kept apart because the object side holds these two behind a pointer of its own, which may be
// null.
struct CapabilityFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.nDownloadBitrate, object.nDownloadBitrate);
        copy(record.nClientMode, object.nClientMode);
    }
};

// The network parameters without the proxy block, whose texts live in fixed fields.
struct NetworkFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.bSetServerPort, object.bSetServerPort);
        copy(record.dwServerPort, object.dwServerPort);
        copy(record.bUserProxy, object.bUserProxy);
        copy(record.bEnableQos, object.bEnableQos);
        copy(record.bPreferLoginIP, object.bPreferLoginIP);
        copy(record.bReuseUdpPort, object.bReuseUdpPort);
        copy(record.dwMTU, object.dwMTU);
    }
};

// Three of these fields are lists, lsServerAddr, lsUserName and lsNickName, so both converters
// pass the Config copies in place of the defaults.
struct LoginFields
{
    template <class Record, class Object, class Copy>
    void operator()(Record& record, Object& object, Copy copy) const
    {
        copy(record.bSetServerAddr, object.bSetServerAddr);
        copy(record.lsServerAddr, object.lsServerAddr);
        copy(record.strLastServerAddr, object.strLastServerAddr);
        copy(record.lsUserName, object.lsUserName);
        copy(record.strLastUserName, object.strLastUserName);
        copy(record.lsNickName, object.lsNickName);
        copy(record.strLastNickName, object.strLastNickName);
        copy(record.strUserPassword, object.strUserPassword);
        copy(record.strRoomPassword, object.strRoomPassword);
        copy(record.bLoginWithUnRegister, object.bLoginWithUnRegister);
        copy(record.bSaveUserPassword, object.bSaveUserPassword);
        copy(record.nUserLoginType, object.nUserLoginType);
        copy(record.strLoginAddrLink, object.strLoginAddrLink);
        copy(record.dwLoginRoomID, object.dwLoginRoomID);
        copy(record.bAutoLogin, object.bAutoLogin);
        copy(record.bRunFromCmdLine, object.bRunFromCmdLine);
        copy(record.strRunSeq, object.strRunSeq);
    }
};

// The text's UTF-8 bytes into a zero-terminated field of `capacity` bytes, the rest of the
// field zeroed. A null text leaves the field as it was.
void TextToField(const QString& text, char* field, size_t capacity)
{
    // Null and empty differ: an empty text that is not null goes on and zeroes the field.
    if (text.isNull())
        return;
    const QByteArray bytes = text.toUtf8();
    // One byte is kept back for the ending zero, so capacity must be at least 1; a 0 would wrap
    // round to a huge size. In a 16-byte field, 14 ASCII letters and one two-byte character make
    // 16 bytes against a room of 15, so the cut falls after the 14 letters.
    const size_t size = Utf8Prefix(bytes, capacity - 1);
    // Clearing the whole field first supplies the ending zero and removes the tail of a longer
    // earlier text.
    std::memset(field, 0, capacity);
    std::memcpy(field, bytes.constData(), size);
}

// A fixed field's text: its bytes up to the first zero, at most the field's size.
template <size_t N> void FieldToText(const char (&field)[N], QString& text)
{
    // strnlen stops at N, so a field filled to its last byte without a zero is still read within
    // its bounds. An empty field gives an empty text, which leaves the object's text as it was.
    CPPTOOC_String(std::string(field, strnlen(field, N)), &text);
}

std::unique_ptr<char[]> PropertyText(const QString& text)
{
    // TextToField returns early on a null text, so the zeroed buffer is what makes that case an
    // empty text.
    auto buffer = std::make_unique<char[]>(ClientProperty::kClientPropertySize); // zeroed
    TextToField(text, buffer.get(), ClientProperty::kClientPropertySize);
    return buffer;
}

} // namespace

bool CPPTOOC_RoomConfig(const RoomConfig& source, const std::shared_ptr<RoomConfigObj>& target)
{
    return RecordToObject(source, target, RoomConfigFields{});
}

bool OCTOCPP_RoomConfig(const std::shared_ptr<RoomConfigObj>& source, RoomConfig* target)
{
    return ObjectToRecord(source, target, RoomConfigFields{});
}

bool CPPTOOC_ClientConfig(const ClientConfig& source,
                          const std::shared_ptr<ClientConfigObj>& target)
{
    if (!target)
        return false;
    ClientConfigFields{}(source, *target, ConfigToObject{});
    RecordToObject(source.ClientCapa, target->ClientCapa, CapabilityFields{});
    target->edition = source.edition;
    // std::map walks the names in ascending order.
    for (const auto& [name, value] : source.mapAppCustomParam)
    {
        // New texts for each entry: an empty record text leaves its target alone, so a shared
        // variable would hand the previous entry's value to an entry whose value is empty.
        QString valueText = NewText();
        QString nameText = NewText();
        CPPTOOC_String(value, &valueText);
        CPPTOOC_String(name, &nameText);
        target->mapAppCustomParam.insert(nameText, valueText);
    }
    CPPTOOC_RoomConfig(source.config, target->config);
    return true;
}

bool OCTOCPP_ClientConfig(const std::shared_ptr<ClientConfigObj>& source, ClientConfig* target)
{
    if (!source || !target)
        return false;
    ClientConfigFields{}(*target, *source, ConfigToRecord{});
    ObjectToRecord(source->ClientCapa, &target->ClientCapa, CapabilityFields{});
    // A null value is passed over, while an empty one that is not null is added as an empty
    // string. try_emplace keeps an existing entry, so a record holding 1 under a name keeps it
    // when the object brings 2.
    for (auto it = source->mapAppCustomParam.cbegin(); it != source->mapAppCustomParam.cend(); ++it)
        if (!it.value().isNull())
            target->mapAppCustomParam.try_emplace(it.key().toStdString(), it.value().toStdString());
    OCTOCPP_RoomConfig(source->config, &target->config);
    return true;
}

bool CPPTOOC_NetworkParam(const NetworkParam& source,
                          const std::shared_ptr<NetworkParamObj>& target)
{
    if (!target)
        return false;
    NetworkFields{}(source, *target, ToObject{});
    if (WNetProxyObj* proxy = target->Proxy.get())
    {
        // The 32 bits pass through unchanged: a type above 2,147,483,647 shows as negative here
        // and returns to the same number in OCTOCPP_NetworkParam.
        proxy->nProxyType = static_cast<qint32>(source.Proxy.nProxyType);
        FieldToText(source.Proxy.szProxyIP, proxy->strProxyIP);
        proxy->wProxyPort = source.Proxy.wProxyPort;
        FieldToText(source.Proxy.szUserName, proxy->strUserName);
        FieldToText(source.Proxy.szPassword, proxy->strPassword);
    }
    return true;
}

bool OCTOCPP_NetworkParam(const std::shared_ptr<NetworkParamObj>& source, NetworkParam* target)
{
    if (!source || !target)
        return false;
    NetworkFields{}(*target, *source, ToRecord{});
    if (const WNetProxyObj* proxy = source->Proxy.get())
    {
        target->Proxy.nProxyType = static_cast<uint32_t>(proxy->nProxyType);
        // sizeof gives the full field size because the fields are arrays; changed to pointers, it
        // would give the pointer's size instead.
        TextToField(proxy->strProxyIP, target->Proxy.szProxyIP, sizeof target->Proxy.szProxyIP);
        target->Proxy.wProxyPort = proxy->wProxyPort;
        TextToField(proxy->strUserName, target->Proxy.szUserName, sizeof target->Proxy.szUserName);
        TextToField(proxy->strPassword, target->Proxy.szPassword, sizeof target->Proxy.szPassword);
    }
    return true;
}

bool CPPTOOC_LoginParam(const LoginParam& source, const std::shared_ptr<LoginParamObj>& target)
{
    return RecordToObject(source, target, LoginFields{}, ConfigToObject{});
}

bool OCTOCPP_LoginParam(const std::shared_ptr<LoginParamObj>& source, LoginParam* target)
{
    return ObjectToRecord(source, target, LoginFields{}, ConfigToRecord{});
}

bool OCTOCPP_ClientProperty(const std::shared_ptr<FeatureConfigCondition>& source,
                            ClientProperty* target)
{
    if (!target)
        return false;
    // A missing condition is passed on as a null QString. PropertyText allocates a new buffer each
    // time and the assignment frees the old one, so a pointer taken from the record earlier is no
    // longer valid.
    target->property = PropertyText(source ? source->property : QString());
    target->value = PropertyText(source ? source->value : QString());
    return true;
}
