// The application's run-time facts in the user's defaults: the keys, the store the application
// uses, and the defaults filled in at launch. Keys are spelled as stored files of earlier
// versions spell them, so a user's settings carry over. Main thread only.
#pragma once

#include "platform/defaults/UserDefaults.h"

#include <QString>

namespace shell {

inline constexpr char kOpenByLink[] = "openByLink";
inline constexpr char kPrivateNetworkLogin[] = "privateNetworkLogin";
inline constexpr char kBeforeUrlLoginType[] = "beforeUrlLoginType";
inline constexpr char kAnalysisHomepage[] = "ANALYSIS_HOMEPAGE";
inline constexpr char kConfigLastloginSrvAddr[] = "configLastloginSrvAddr";
inline constexpr char kConfigRoomSrvAddr[] = "configRoomSrvAddr";
inline constexpr char kConfigRoomName[] = "configRoomName";
inline constexpr char kConfigRoomID[] = "configRoomID";
inline constexpr char kConfigDataState[] = "configDataState";
inline constexpr char kConfigUserRight[] = "configUserRight";
inline constexpr char kConfigLastUserID[] = "configLastUserID";
inline constexpr char kConfigLastUserName[] = "configLastUserName";
inline constexpr char kLocalFeatureVersion[] = "localFeatureVersion";
inline constexpr char kConfigFeature[] = "config_Feature";
inline constexpr char kLastCameraIndex[] = "LastCameraIndex";
inline constexpr char kSaveLastCrash[] = "saveLastCrash";

// The store the application reads and writes: the settings file named after the application id
// in the user's configuration folder, unless a test has put another in its place.
platform::UserDefaults& AppUserDefaults();
// Replaces the store (null: back to the settings file). The caller keeps the store alive.
void SetAppUserDefaults(platform::UserDefaults* defaults);

// Gives every absent key of the launch defaults its default; present values stay. The usage
// statistics' address is analysisUrl.
void checkLocalConfig(platform::UserDefaults& defaults, const QString& analysisUrl);

} // namespace shell
