// Two costs of the viewer preferences, each beside its reference in the same run:
// - a key event looked up in a scenario of 150 bindings (KeyEquivalentManager, as the event
//   filter asks on every key press) against a plain std::unordered_map keyed the same way;
// - the QSettings store loading 50 connection profiles from its file against QSettings
//   reading the same file directly into QVariants.
#include "viewerprefs/KeyEquivalentManager.h"
#include "viewerprefs/MenuModel.h"
#include "viewerprefs/PrefController.h"

#include "platform/defaults/MemoryUserDefaults.h"
#include "platform/defaults/qt/QSettingsUserDefaults.h"

#include <QSettings>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unordered_map>

using platform::PlistValue;
using viewerprefs::KeyEquivalent;

namespace
{

constexpr int kBindings = 150;
constexpr int kProfiles = 50;

std::string Characters(int i)
{
    return std::string(1, static_cast<char>('a' + i % 26)) +
           (i >= 26 ? std::to_string(i / 26) : "");
}

uint32_t Modifiers(int i)
{
    return viewerprefs::kCommandKeyMask | (i % 2 ? viewerprefs::kAlternateKeyMask : 0);
}

struct Menus
{
    Menus()
    {
        viewerprefs::Menu& menu = main.menu.AddSubmenu("Commands");
        for (int i = 0; i < kBindings; ++i)
            menu.AddItem("Command " + std::to_string(i)).SetAction([](viewerprefs::MenuItem&) {});
    }
    viewerprefs::MainMenu main;
};

void BM_KeyEquivalentManagerLookup(benchmark::State& state)
{
    Menus menus;
    platform::MemoryUserDefaults defaults;
    PlistValue::Array bindings;
    for (int i = 0; i < kBindings; ++i)
    {
        PlistValue binding;
        auto& entries = binding.MutableDictionary();
        entries["Characters"] = PlistValue(Characters(i));
        entries["Modifiers"] = PlistValue(Modifiers(i));
        entries["Title"] = PlistValue("Command " + std::to_string(i));
        bindings.push_back(std::move(binding));
    }
    viewerprefs::KeyEquivalentManager manager(defaults, menus.main, "/nonexistent");
    manager.TakeScenariosFromPropertyList(PlistValue(PlistValue::Dictionary{
        {viewerprefs::kConnectionWindowFrontmostScenario, PlistValue(bindings)}}));
    manager.SetCurrentScenarioToName(std::string(viewerprefs::kConnectionWindowFrontmostScenario));
    int i = 0;
    for (auto _ : state)
    {
        // Events carry device-dependent bits, as a real key press does.
        benchmark::DoNotOptimize(
            manager.PerformEquivalentWithCharacters(Characters(i), Modifiers(i) | 0x8));
        i = (i + 1) % kBindings;
    }
}
BENCHMARK(BM_KeyEquivalentManagerLookup);

void BM_UnorderedMapLookup(benchmark::State& state)
{
    Menus menus;
    std::unordered_map<KeyEquivalent, viewerprefs::MenuItem*, viewerprefs::KeyEquivalentHash> map;
    for (int i = 0; i < kBindings; ++i)
        map.emplace(KeyEquivalent(Characters(i), Modifiers(i)),
                    menus.main.menu.FindItem("Command " + std::to_string(i)));
    int i = 0;
    for (auto _ : state)
    {
        auto it = map.find(KeyEquivalent(
            Characters(i), (Modifiers(i) | 0x8) & viewerprefs::kDeviceIndependentModifierMask));
        bool found = it != map.end() && it->second->PerformAction();
        benchmark::DoNotOptimize(found);
        i = (i + 1) % kBindings;
    }
}
BENCHMARK(BM_UnorderedMapLookup);

// A settings file with 50 profiles, made once.
const std::string& ProfilesFile()
{
    static const std::string path = []
    {
        std::string folder = (std::filesystem::temp_directory_path() / "kes-bench-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            std::abort();
        const std::string file = folder + "/viewer.json";
        PlistValue::Dictionary profiles;
        for (int i = 0; i < kProfiles; ++i)
            profiles["Profile " + std::to_string(i)] =
                PlistValue(viewerprefs::PrefController::DefaultProfileDictionary());
        platform::QSettingsUserDefaults defaults(file);
        defaults.SetObject("ConnectProfiles", PlistValue(profiles));
        defaults.SetObject("Version", PlistValue(2));
        if (!defaults.Synchronize())
            std::abort();
        return file;
    }();
    return path;
}

// QSettings keeps a file it has parsed for as long as the file stays unchanged; each load
// therefore reads a fresh copy, so that both sides read and parse the file as a program start
// does.
std::string FreshCopy(benchmark::State& state)
{
    static int generation = 0;
    state.PauseTiming();
    const std::string copy = ProfilesFile() + "." + std::to_string(++generation);
    std::filesystem::copy_file(ProfilesFile(), copy,
                               std::filesystem::copy_options::overwrite_existing);
    state.ResumeTiming();
    return copy;
}

void RemoveCopy(benchmark::State& state, const std::string& copy)
{
    state.PauseTiming();
    std::filesystem::remove(copy);
    state.ResumeTiming();
}

void BM_QSettingsStoreLoadProfiles(benchmark::State& state)
{
    for (auto _ : state)
    {
        const std::string file = FreshCopy(state);
        {
            platform::QSettingsUserDefaults defaults(file);
            auto profiles = defaults.UserObject("ConnectProfiles");
            if (!profiles || profiles->DictionaryValue().size() != kProfiles)
                state.SkipWithError("profiles not read");
            benchmark::DoNotOptimize(profiles);
        }
        RemoveCopy(state, file);
    }
}
BENCHMARK(BM_QSettingsStoreLoadProfiles);

void BM_QSettingsReadDirectly(benchmark::State& state)
{
    const auto format =
        static_cast<QSettings::Format>(platform::QSettingsUserDefaults::JsonFormat());
    for (auto _ : state)
    {
        const std::string file = FreshCopy(state);
        {
            QSettings settings(QString::fromStdString(file), format);
            const QVariantMap profiles = settings.value("ConnectProfiles").toMap();
            if (profiles.size() != kProfiles)
                state.SkipWithError("profiles not read");
            benchmark::DoNotOptimize(profiles);
        }
        RemoveCopy(state, file);
    }
}
BENCHMARK(BM_QSettingsReadDirectly);

} // namespace
