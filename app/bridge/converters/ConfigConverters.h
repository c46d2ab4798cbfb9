// The product configuration, the room's switches, the login and network parameters and a
// feature condition between the core's records and value objects. Source first, target second;
// a null target (or source object) answers false and changes nothing. An empty record text
// keeps the object's text; a null object text keeps the record's.
#pragma once

#include "bridge/objects/ClientConfigObj.h"
#include "bridge/objects/FeatureConfigCondition.h"
#include "bridge/objects/LoginParamObj.h"
#include "bridge/objects/NetworkParamObj.h"
#include "meetingcore/config/ClientConfig.h"
#include "meetingcore/config/LoginParams.h"
#include "meetingcore/records/RoomInfo.h"

#include <memory>

// The switches and limits; the record's web switch and the object's bEnableWEB and
// bEnablePhoneInvite are not carried.
bool CPPTOOC_RoomConfig(const RoomConfig& source, const std::shared_ptr<RoomConfigObj>& target);
bool OCTOCPP_RoomConfig(const std::shared_ptr<RoomConfigObj>& source, RoomConfig* target);

// lsDefServer is emptied and refilled; the custom parameters are added to mapAppCustomParam,
// replacing an entry of the same name. edition reaches the object only.
bool CPPTOOC_ClientConfig(const ClientConfig& source,
                          const std::shared_ptr<ClientConfigObj>& target);
// The servers are appended to the record's list; each custom parameter with a value is added,
// a name the record already holds keeping its value.
bool OCTOCPP_ClientConfig(const std::shared_ptr<ClientConfigObj>& source, ClientConfig* target);

// The proxy texts read up to their first zero byte, at most their field's size. strProxyAddr
// is not carried.
bool CPPTOOC_NetworkParam(const NetworkParam& source,
                          const std::shared_ptr<NetworkParamObj>& target);
// Each proxy text is stored as UTF-8, cut at a character boundary to its field less one byte and
// ended with zero bytes; a null text (or a null Proxy object) leaves its field as it was.
bool OCTOCPP_NetworkParam(const std::shared_ptr<NetworkParamObj>& source, NetworkParam* target);

// The three lists are emptied and refilled; dwMeetingModel, strLastLoginRoomName and the two
// meeting-exit switches are not carried.
bool CPPTOOC_LoginParam(const LoginParam& source, const std::shared_ptr<LoginParamObj>& target);
// The lists' texts are appended to the record's lists.
bool OCTOCPP_LoginParam(const std::shared_ptr<LoginParamObj>& source, LoginParam* target);

// A condition of a local feature rule in the form the configuration centre asks for: two
// zero-terminated UTF-8 texts of kClientPropertySize bytes, owned by the record.
struct ClientProperty
{
    static constexpr size_t kClientPropertySize = 1024;

    std::unique_ptr<char[]> property;
    std::unique_ptr<char[]> value;
};

// True but for a null target: each text cut at a character boundary to 1,023 bytes; a null
// condition or null text gives an empty text. Buffers the target already held are freed.
bool OCTOCPP_ClientProperty(const std::shared_ptr<FeatureConfigCondition>& source,
                            ClientProperty* target);
