/*
 * Turns a profile dictionary into the typed values that the accessors return. The constructor
 * copies the dictionary, sets the name in the copy and then reads every field from that copy, so
 * nothing refers back to the caller's data. Encodings are packed into a fixed array with a count,
 * and the settings of buttons 2 and 3 go into slots 0 and 1. The accessors then answer mostly from
 * these fields without searching the dictionary again.
 */
#include "viewerprefs/Profile.h"

#include "viewerprefs/ProfileKeys.h"
#include "viewerprefs/ProfileTables.h"
#include "viewerprefs/PropertyListCopier.h"

#include "log/Log.h"

namespace viewerprefs
{

using platform::PlistValue;

namespace
{

// Narrows the stored 64-bit integer to 32 bits; a value outside that range wraps, so -1 becomes
// 4294967295.
uint32_t Unsigned(const PlistValue& dictionary, const std::string& key)
{
    return static_cast<uint32_t>(dictionary.Entry(key).IntegerValue());
}

double Seconds(const PlistValue& dictionary, const std::string& key)
{
    return dictionary.Entry(key).DoubleValue();
}

// A stored 0 means "the desktop's own key threshold".
double OrThreshold(double seconds, double keyThresholdSeconds)
{
    return seconds == 0.0 ? keyThresholdSeconds : seconds;
}

} // namespace

Profile::Profile(const PlistValue& dictionary, const std::string& name, double keyThresholdSeconds)
    : m_info(PropertyListCopier::DeepMutableCopy(dictionary))
{
    // Overrides any name stored in the dictionary, such as one left in a copied profile. It comes
    // before ReadEncodings, whose warning prints the name.
    m_info.MutableDictionary()[keys::kProfileName] = PlistValue(name);

    m_commandKeyCode = ProfileTables::ModifierCodeForPreference(
        m_info.Entry(keys::kNewCommandKey).IntegerValue());
    m_altKeyCode =
        ProfileTables::ModifierCodeForPreference(m_info.Entry(keys::kNewAltKey).IntegerValue());
    m_shiftKeyCode =
        ProfileTables::ModifierCodeForPreference(m_info.Entry(keys::kNewShiftKey).IntegerValue());
    m_controlKeyCode = ProfileTables::ModifierCodeForPreference(
        m_info.Entry(keys::kNewControlKey).IntegerValue());

    ReadEncodings();
    ReadButton(2, keyThresholdSeconds);
    ReadButton(3, keyThresholdSeconds);
}

// Packs the enabled encodings without gaps, in stored order. With copy-rectangle updates on and
// three encodings enabled, the count is 5 and the encodings lie in slots 2 to 4; with them off
// they lie in slots 0 to 2.
void Profile::ReadEncodings()
{
    // The two leading slots stand for copy-rectangle updates and hold 0.
    m_numberOfEnabledEncodings = m_info.Entry(keys::kEnableCopyRect).BoolValue() ? 2 : 0;
    bool dropped = false;
    for (const PlistValue& encoding : m_info.Entry(keys::kEncodings).ArrayValue())
    {
        if (!encoding.Entry(keys::kEncodingEnabled).BoolValue())
            continue;
        // The two leading slots count towards the limit, so with copy-rectangle updates on only 18
        // listed encodings fit.
        if (m_numberOfEnabledEncodings >= kMaxEnabledEncodings)
        {
            // Remembered here and logged once after the loop, however many entries are left out.
            dropped = true;
            continue;
        }
        m_enabledEncodings[m_numberOfEnabledEncodings++] = Unsigned(encoding, keys::kEncodingId);
    }
    if (dropped)
        KES_LOGW("Profile: more than %zu enabled encodings in \"%s\"; the first %zu are used\n",
                 kMaxEnabledEncodings, ProfileName().c_str(), kMaxEnabledEncodings);
}

void Profile::ReadButton(int button, double keyThresholdSeconds)
{
    // The same mapping as Button() in the header; the two must agree or the accessors would answer
    // for the wrong button.
    const size_t slot = button == 3 ? 1 : 0;
    m_buttonScenario[slot] = static_cast<int32_t>(
        m_info.Entry(ButtonKey(keys::kEmulationScenario, button)).IntegerValue());
    ButtonEmulation& emulation = m_buttons[slot];
    emulation.clickWhileHoldingModifier =
        Unsigned(m_info, ButtonKey(keys::kClickWhileHoldingModifier, button));
    emulation.multiTapModifier = Unsigned(m_info, ButtonKey(keys::kMultiTapModifier, button));
    // The delay here and the tap-and-click speed below treat 0 as unset and take the key
    // threshold, while the timeout is kept as stored, even when it is 0.
    emulation.multiTapDelay =
        OrThreshold(Seconds(m_info, ButtonKey(keys::kMultiTapDelay, button)), keyThresholdSeconds);
    emulation.multiTapCount = Unsigned(m_info, ButtonKey(keys::kMultiTapCount, button));
    emulation.tapAndClickModifier = Unsigned(m_info, ButtonKey(keys::kTapAndClickModifier, button));
    emulation.tapAndClickButtonSpeed = OrThreshold(
        Seconds(m_info, ButtonKey(keys::kTapAndClickButtonSpeed, button)), keyThresholdSeconds);
    emulation.tapAndClickTimeout = Seconds(m_info, ButtonKey(keys::kTapAndClickTimeout, button));
}

std::string Profile::ProfileName() const
{
    return m_info.Entry(keys::kProfileName).StringValue();
}

uint32_t Profile::EncodingAtIndex(size_t index) const
{
    // Tests against the count, not the array size, so unused slots are not read and a large index
    // cannot run past the array.
    return index < m_numberOfEnabledEncodings ? m_enabledEncodings[index] : 0;
}

bool Profile::UseServerNativeFormat() const
{
    return m_info.Entry(keys::kPixelFormat).IntegerValue() == 0;
}

} // namespace viewerprefs
