#pragma once

#include "DaziruUninstall/Models.h"
#include "VuzavoVuzeraz/Applications/AppsEnvironment.h"
#include "VuzavoVuzeraz/Effects/Motion.h"
#include "VuzavoVuzeraz/FullCare/FullCareContributor.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"

#include <QObject>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace vuzavo {

enum class AppFilter { all, unused, large, store, thirdParty };
inline constexpr std::array<AppFilter, 5> kAllAppFilters = {AppFilter::all, AppFilter::unused, AppFilter::large,
                                                            AppFilter::store, AppFilter::thirdParty};
std::string_view appFilterName(AppFilter filter);
std::optional<AppFilter> appFilterFromName(std::string_view name);

enum class AppSort { name, size, lastUsed };
inline constexpr std::array<AppSort, 3> kAllAppSorts = {AppSort::name, AppSort::size, AppSort::lastUsed};
std::string_view appSortName(AppSort sort);
std::optional<AppSort> appSortFromName(std::string_view name);

enum class AppsMode { apps, orphans };
inline constexpr std::array<AppsMode, 2> kAllAppsModes = {AppsMode::apps, AppsMode::orphans};
std::string_view appsModeName(AppsMode mode);
std::optional<AppsMode> appsModeFromName(std::string_view name);

// Applications at least this big pass the `large` filter.
inline constexpr std::int64_t kLargeAppSize = 1'000'000'000;
// Applications last used longer ago than this pass the `unused` filter.
inline constexpr std::chrono::seconds kUnusedAppAge{7'776'000};

// The applications that the search text and the filter keep, in the chosen order. `now` is the
// moment the `unused` cutoff is counted from.
std::vector<daziru::uninstall::InstalledApp> visibleApps(const std::vector<daziru::uninstall::InstalledApp>& apps,
                                                         std::string_view search, AppFilter filter, AppSort sort,
                                                         daziru::uninstall::Date now);

// The image file a bundle names as its icon ("CFBundleIconFile", else "CFBundleIconName", with
// ".icns" added when the name has no extension) among its resources, when it exists there.
// Names that would lead out of the resources folder are ignored. The views decode the file.
std::optional<std::string> bundleIconFile(const std::string& bundle);

// What the Applications model does besides the engine, chosen once when it is made; entries left
// empty take the live ones. Tests replace the scheduler, the voice and the measuring.
struct AppsServices {
    using Speak = std::function<void(const std::string& group, const std::string& trigger, bool interrupt,
                                     std::optional<int> prefer)>;

    Scheduler* scheduler = nullptr;
    Speak speak;
    // Bytes the bundle occupies on disk (links in its path resolved). Runs on a worker thread.
    std::function<std::int64_t(const std::string& bundle)> measure;
    // The bundle's icon file; see bundleIconFile.
    std::function<std::optional<std::string>(const std::string& bundle)> iconFile;

    static AppsServices live();
};

// The Applications module's state: the catalogue of installed applications with its search,
// filter, sort and layout choices. One per process, used on the main thread; the catalogue is
// read and the bundles are measured on worker threads, whose results come back by posts.
//
// `changed()` is emitted at the end of a step that really changed an observed value (an equal
// write notifies nobody); `animation()` tells the views how that change animates.
class AppsModel : public QObject, public FullCareContributor {
    Q_OBJECT
public:
    explicit AppsModel(AppsEnvironment environment = AppsEnvironment::make(), AppsServices services = {},
                       QObject* parent = nullptr);
    ~AppsModel() override;

    AppModule fullCareModule() const override { return AppModule::applications; }

    const AppsEnvironment& environment() const { return environment_; }

    // Observed state.
    const std::vector<daziru::uninstall::InstalledApp>& apps() const { return apps_; }
    bool isLoading() const { return isLoading_; }
    const std::string& search() const { return search_; }
    AppFilter filter() const { return filter_; }
    AppSort sort() const { return sort_; }
    bool isList() const { return isList_; }
    AppsMode mode() const { return mode_; }

    // Written by the toolbar; nothing else happens, the visible list is computed when read.
    void setSearch(std::string search);
    void setFilter(AppFilter filter);
    void setSort(AppSort sort);
    void setList(bool isList);

    // Unobserved state.
    // The catalogue load was started (it happens once per process).
    bool hasLoadTask() const { return loadTask_; }

    // How the latest published change animates; none when it does not.
    std::optional<Animation> animation() const { return animation_; }

    // Catalogue.
    // Reads the catalogue unless that was started before. The screen speaks; Full Care does not.
    void loadIfNeeded(bool speak);
    // Reads the catalogue afresh, keeping the sizes measured before, publishes it and measures
    // the bundles not yet measured in the background; `done` runs once the list is published.
    void reload(std::function<void()> done = {});
    // The sum of the measured sizes.
    std::int64_t totalSize() const;

    // The filtered, searched and sorted catalogue, computed at each call.
    std::vector<daziru::uninstall::InstalledApp> visibleApps() const;

    // Switches the collection the screen shows.
    void show(AppsMode mode);

    // The application's icon file, looked up once per bundle and kept for the life of the model.
    std::optional<std::string> icon(const daziru::uninstall::InstalledApp& app);

    // A request is being prepared, confirmed, run or shown; nothing new starts meanwhile.
    bool isBusy() const { return false; }

signals:
    void changed();

private:
    template <typename T>
    void write(T& field, T value);
    void publish(std::optional<Animation> animation = std::nullopt);

    void catalogueRead(std::vector<daziru::uninstall::InstalledApp> apps, std::function<void()> done);
    void measureSizes(std::vector<std::string> urls);
    void setSize(std::int64_t size, const std::string& url);
    void applyTestHooks();

    AppsEnvironment environment_;
    AppsServices services_;
    Scheduler& scheduler_;
    TaskScope tasks_;
    std::stop_source stop_; // asked to stop when the model goes, so no measuring outlives it for long

    std::map<std::string, std::optional<std::string>> icons_;
    bool loadTask_ = false;

    std::vector<daziru::uninstall::InstalledApp> apps_;
    bool isLoading_ = false;
    std::string search_;
    AppFilter filter_ = AppFilter::all;
    AppSort sort_ = AppSort::name;
    bool isList_ = false;
    AppsMode mode_ = AppsMode::apps;

    // Publishing.
    bool dirty_ = false;
    std::optional<Animation> animation_;
};

} // namespace vuzavo
