/*
 * Converts version 0 profiles on a private copy and collects the results in a second dictionary,
 * so the caller's value stays unchanged. Each profile kept has its encoding list rebuilt first,
 * while the old enable mask is still there, then its missing keys filled in and the mask removed.
 * The rename of the default profile comes last, on the finished dictionary.
 */
#include "viewerprefs/PrefsMigration.h"

#include "viewerprefs/ProfileKeys.h"
#include "viewerprefs/PropertyListCopier.h"

#include "log/Log.h"

namespace viewerprefs
{

using platform::PlistValue;

namespace
{

// Version 0's encoding order: Tight, Zlib, ZRLE, ZlibHex, Hextile, RRE, CoRRE, Raw.
constexpr int32_t kVersion0Encodings[] = {7, 6, 16, 8, 5, 2, 4, 0};
constexpr int64_t kVersion0EncodingCount =
    sizeof(kVersion0Encodings) / sizeof(kVersion0Encodings[0]);

// Joins the old index list and the separate enable mask into one list, keeping the order of
// preference. For example index 3 with mask 8 gives ID 8, enabled, because bit 3 of the mask is
// set.
void MigrateEncodings(PlistValue::Dictionary& profile, const std::string& name)
{
    // Held as unsigned so that the right shift below brings in zeros rather than copies of a sign
    // bit.
    const uint64_t mask = static_cast<uint64_t>(profile[keys::kEnabledEncodings].IntegerValue());
    PlistValue::Array migrated;
    for (const PlistValue& element : profile[keys::kEncodings].ArrayValue())
    {
        if (element.IsDictionary())
        {
            // Entries already in the current form pass through with their own enabled state; the
            // mask has no say over them.
            migrated.push_back(element);
            continue;
        }
        const int64_t index = element.IntegerValue();
        // Past this check the index is 0 to 7, so it is valid for the table and cannot make the
        // shift count negative.
        if (index < 0 || index >= kVersion0EncodingCount)
        {
            KES_LOGW(
                "Prefs: profile \"%s\" names old encoding %lld, which never existed; dropped\n",
                name.c_str(), static_cast<long long>(index));
            continue;
        }
        // One bit per old index, the bit number taken modulo 32 as version 0 did.
        const bool enabled = (mask >> (index % 32)) & 1;
        migrated.push_back(PlistValue(PlistValue::Dictionary{
            {keys::kEncodingId, PlistValue(kVersion0Encodings[index])},
            {keys::kEncodingEnabled, PlistValue(enabled)},
        }));
    }
    // Replaced only after the loop, which is still reading the old list until then.
    profile[keys::kEncodings] = PlistValue(std::move(migrated));
}

} // namespace

PlistValue MigrateVersion0Profiles(const PlistValue& profiles,
                                   const std::string& defaultProfileName)
{
    PlistValue copy = PropertyListCopier::DeepMutableCopy(profiles);
    PlistValue::Dictionary migrated;
    for (auto& [name, value] : copy.MutableDictionary())
    {
        if (!value.Find(keys::kEncodings))
            continue;
        PlistValue::Dictionary& profile = value.MutableDictionary();
        MigrateEncodings(profile, name);
        if (!profile.count(keys::kPixelFormat))
            profile[keys::kPixelFormat] = PlistValue(0);
        auto copyRect = profile.find(keys::kEnableCopyRect);
        // A stored number, including 0 for off, is the user's choice and stays; anything else
        // becomes true.
        if (copyRect == profile.end() || !copyRect->second.IsNumber())
            profile[keys::kEnableCopyRect] = PlistValue(true);
        // Must follow MigrateEncodings, which reads this mask.
        profile.erase(keys::kEnabledEncodings);
        migrated[name] = std::move(value);
    }
    auto old = migrated.find("default");
    if (old != migrated.end())
    {
        // Taken out before the erase destroys the entry. Erasing before inserting also keeps this
        // right when the new name is itself "default".
        PlistValue profile = std::move(old->second);
        migrated.erase(old);
        profile.MutableDictionary()[keys::kIsDefault] = PlistValue(true);
        migrated[defaultProfileName] = std::move(profile);
    }
    return PlistValue(std::move(migrated));
}

} // namespace viewerprefs
