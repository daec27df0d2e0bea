#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vuzavo {

// The nine modules in rail order, which is also the order of their shortcut digits 0 to 8.
enum class AppModule { fullCare, cleanup, clutter, diskLens, applications, performance, protection, contacts, drives };

struct AppModuleInfo {
    AppModule module;
    std::string_view id;       // the raw value
    std::string_view titleKey; // "module.<id>"
    char shortcut;             // the index digit, used with Control (Command on a Mac)
    std::string_view symbol;   // the symbol drawn in the rail button
};

inline constexpr std::array<AppModuleInfo, 9> appModules{{
    {AppModule::fullCare, "fullCare", "module.fullCare", '0', "sparkles"},
    {AppModule::cleanup, "cleanup", "module.cleanup", '1', "tornado"},
    {AppModule::clutter, "clutter", "module.clutter", '2', "square.stack.3d.down.right.fill"},
    {AppModule::diskLens, "diskLens", "module.diskLens", '3', "chart.pie.fill"},
    {AppModule::applications, "applications", "module.applications", '4', "square.grid.2x2.fill"},
    {AppModule::performance, "performance", "module.performance", '5', "gauge.with.dots.needle.67percent"},
    {AppModule::protection, "protection", "module.protection", '6', "shield.lefthalf.filled"},
    {AppModule::contacts, "contacts", "module.contacts", '7', "person.2.fill"},
    {AppModule::drives, "drives", "module.drives", '8', "externaldrive.fill"},
}};

constexpr const AppModuleInfo& info(AppModule module) { return appModules[static_cast<std::size_t>(module)]; }
constexpr std::string_view rawValue(AppModule module) { return info(module).id; }
constexpr std::string_view titleKey(AppModule module) { return info(module).titleKey; }
constexpr char shortcut(AppModule module) { return info(module).shortcut; }
constexpr std::string_view railSymbol(AppModule module) { return info(module).symbol; }

// Exact, case-sensitive match of an identifier.
constexpr std::optional<AppModule> appModuleFromRawValue(std::string_view id) {
    for (const auto& entry : appModules) {
        if (entry.id == id) return entry.module;
    }
    return std::nullopt;
}

// The module of a shortcut digit.
constexpr std::optional<AppModule> appModuleFromShortcut(char digit) {
    for (const auto& entry : appModules) {
        if (entry.shortcut == digit) return entry.module;
    }
    return std::nullopt;
}

} // namespace vuzavo
