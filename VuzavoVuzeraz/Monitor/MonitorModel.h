#pragma once

// Why this header is wide: the samples and the charts' histories, the three stored settings with
// their launch overrides, the open panel and detail window and the panel's Trash flow are the
// monitor's own state and operations; it has no list to choose from or filter.

#include "VuzavoVuzeraz/Monitor/MonitorHistory.h"
#include "VuzavoVuzeraz/Monitor/SystemSampler.h"
#include "VuzavoVuzeraz/Monitor/ThermalSource.h"
#include "VuzavoVuzeraz/Shell/Scheduler.h"
#include "VuzavoVuzeraz/Shell/TrashBin.h"

#include <QLocale>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::platform {
class UserDefaults;
}

namespace vuzavo {

// What the tray item shows, in the order of the panel's metric chips.
enum class MenuBarMetric { disk, cpu, memory, network, temperature, off };
inline constexpr std::array<MenuBarMetric, 6> allMenuBarMetrics = {MenuBarMetric::disk,    MenuBarMetric::cpu,
                                                                   MenuBarMetric::memory,  MenuBarMetric::network,
                                                                   MenuBarMetric::temperature, MenuBarMetric::off};
std::string_view rawValue(MenuBarMetric metric);
// Exactly the six raw values.
std::optional<MenuBarMetric> menuBarMetricFromRawValue(std::string_view raw);
// Seconds between samples while neither the panel nor the detail window is open; 0: none.
double samplingPeriod(MenuBarMetric metric);

// The state of the panel's Trash flow.
struct TrashAction {
    enum class Kind { idle, confirming, working, finished };
    Kind kind = Kind::idle;
    TrashBin::Contents contents; // confirming
    std::int64_t freed = 0;      // finished
    std::int64_t failed = 0;     // finished
    static TrashAction idle() { return {}; }
    static TrashAction confirming(TrashBin::Contents contents) { return {Kind::confirming, std::move(contents)}; }
    static TrashAction working() { return {Kind::working}; }
    static TrashAction finished(std::int64_t freed, std::int64_t failed) { return {Kind::finished, {}, freed, failed}; }
    bool operator==(const TrashAction&) const = default;
};

// Where the monitor's measurements come from, chosen once: this machine's sampler and sensors,
// or the synthetic machine of scripted runs (DAZIRU_THERMAL_FAKE=1), whose samples, sensors and
// histories (which start filled) are all made up, so that nothing of this machine shows.
struct MonitorEnvironment {
    // One system sample taken at `time` (seconds since 2001); called on the monitor's sampling
    // thread only, one call at a time.
    std::function<SystemSnapshot(bool detailed, bool network, double time)> sample;
    std::shared_ptr<ThermalSource> thermal; // used on the sampling thread only
    bool synthetic = false;

    // This machine's, or with `synthetic` the scripted runs' (MonitorHooks::environment()).
    static MonitorEnvironment make(bool synthetic = false);
};

// What the monitor does besides measuring; entries left empty take the live ones.
struct MonitorServices {
    using Speak = std::function<void(const std::string& group, const std::string& trigger, bool interrupt,
                                     std::optional<int> prefer)>;

    Scheduler* scheduler = nullptr;
    Speak speak;
    std::function<void()> impact;
    std::function<void()> finishFeedback;
    // This run's settings from the launch hooks (MonitorHooks), in place of the stored ones.
    std::optional<MenuBarMetric> metric;
    std::optional<bool> keepsInMenuBar;
    std::optional<bool> showsThermalDetails;
    std::optional<bool> sensorsOpen;

    static MonitorServices live();
};

// The state behind the tray item, its panel and the monitor's detail window: it samples the
// machine on its own worker thread at the period of the chosen metric (every second while the
// panel or the detail window is open), publishes each sample on the main thread, keeps the
// charts' histories and the monitor's three settings, and holds the panel's Trash flow.
// Main thread only; `changed()` is emitted after every step that changed an observed value.
class MonitorModel : public QObject {
    Q_OBJECT
public:
    // Resolves the settings (launch hook, then the stored value, then the default) without storing
    // them; with a synthetic environment pre-fills 600 s of history. Starts no sampling: the tray
    // presence calls reschedule() once.
    explicit MonitorModel(daziru::platform::UserDefaults& defaults, MonitorServices services = {},
                          MonitorEnvironment environment = MonitorEnvironment::make());
    ~MonitorModel() override;

    // Observed state.
    const SystemSnapshot& snapshot() const { return snapshot_; }
    const std::vector<double>& cpuHistory() const { return cpuHistory_; }
    const std::vector<std::vector<double>>& coreHistory() const { return coreHistory_; }
    const ThermalData& thermal() const { return thermal_; }
    const std::vector<ThermalPoint>& thermalHistory() const { return history_.thermalHistory(); }
    const std::vector<MonitorPoint>& history() const { return history_.history(); }
    const SessionTotals& session() const { return history_.session(); }
    std::vector<ThermalPoint> recentThermal() const { return history_.recentThermal(); }
    bool isOpen() const { return isOpen_; }
    bool isDetailOpen() const { return isDetailOpen_; }
    const TrashAction& trash() const { return trash_; }
    MenuBarMetric metric() const { return metric_; }
    bool showsThermalDetails() const { return showsThermalDetails_; }
    bool keepsInMenuBar() const { return keepsInMenuBar_; }
    // Whether a tray shows the application's item; without one there is nothing to keep running in.
    bool trayShown() const { return trayShown_; }
    // The made-up machine of scripted runs, which keeps the words of the machine it imitates.
    bool synthetic() const { return history_.synthetic(); }
    // The thermal column's sensor list: DAZIRU_THERMAL_SENSORS when set ("0" closes it, any other
    // value opens it), else the stored "monitorThermalSensors" (open by default).
    bool sensorsOpen() const { return forcedSensors_.value_or(storedSensorsOpen_); }
    std::optional<bool> forcedSensors() const { return forcedSensors_; }
    bool storedSensorsOpen() const { return storedSensorsOpen_; }

    // Unobserved state.
    double interval() const { return interval_; }
    bool hasSample() const { return hasSample_; }
    // Samples asked for so far, and those applied.
    int samplesRequested() const { return samplesRequested_; }
    int samplesApplied() const { return samplesApplied_; }

    // Called after every applied sample and every change of the metric (the tray's title).
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

    // A real change stores the raw value under "menuBarMetric", reschedules and calls onChange.
    // With `store` false the setting file is left alone (scripted runs without a fixture home).
    void setMetric(MenuBarMetric metric, bool store = true);
    // Every call stores the value (even an equal one); observers hear of changes only.
    void setKeepsInMenuBar(bool keeps);
    void setShowsThermalDetails(bool shows);
    void setTrayShown(bool shown);
    // Stores the sensor list's state; while the variable forces it, what is shown stays.
    void setStoredSensorsOpen(bool open);

    // The panel (or its test window) opened or closed; closing also returns the Trash flow to idle.
    void setOpen(bool open);
    // The detail window shown, or closed or minimised.
    void setDetailOpen(bool open);
    // Recomputes the period and, when it changed, replaces the timer and samples at once (and once
    // more 0.45 s later before the first sample, while something is open, or for the network).
    void reschedule();
    // One sample now, measured on the sampling thread and applied on the main thread; samples
    // run one after another, never two at once, and are applied in the order they were asked for.
    void sample();
    // Publishes one sample (main thread); `time` in seconds since 2001-01-01 00:00:00 UTC.
    void apply(SystemSnapshot snapshot, bool detailed, bool network, double time);
    // Publishes a thermal reading and adds it to the thermal history.
    void record(const ThermalData& reading, double time);

    // The Trash flow of the panel.
    void requestEmptyTrash();
    void cancelEmptyTrash();
    void confirmEmptyTrash();

    // The tray item's text for the current metric; none before the first sample, for `off`, for
    // an unmeasured network and without a temperature.
    std::optional<QString> menuBarText(const QLocale& locale = QLocale()) const;
    // 0.437 -> "44%" in English.
    static QString percent(double fraction, const QLocale& locale = QLocale());
    // A rate of steady width: at least five characters of number (padded with figure spaces),
    // one fraction digit, a thin space and KB/s, MB/s or GB/s.
    static QString steadyRate(double bytesPerSecond, const QLocale& locale = QLocale());
    // The widest text of a metric, for a tray picture of steady width; none for `off`.
    static std::optional<QString> widestText(MenuBarMetric metric, const QLocale& locale = QLocale());

    // Seconds since 2001-01-01 00:00:00 UTC of a wall-clock time since 1970.
    static double referenceTime(double secondsSince1970) { return secondsSince1970 - 978307200.0; }

signals:
    void changed();
    void keepsInMenuBarChanged();

private:
    struct Worker;

    void setTrash(TrashAction action);
    void notify() { emit changed(); }

    daziru::platform::UserDefaults& defaults_;
    MonitorServices services_;
    Scheduler& scheduler_;
    TaskScope tasks_;
    std::shared_ptr<Worker> worker_;

    SystemSnapshot snapshot_;
    std::vector<double> cpuHistory_;
    std::vector<std::vector<double>> coreHistory_;
    ThermalData thermal_;
    MonitorHistory history_;
    bool isOpen_ = false;
    bool isDetailOpen_ = false;
    TrashAction trash_;
    MenuBarMetric metric_ = MenuBarMetric::disk;
    bool showsThermalDetails_ = true;
    bool keepsInMenuBar_ = true;
    bool trayShown_ = true;
    bool storedSensorsOpen_ = true;
    std::optional<bool> forcedSensors_;

    std::function<void()> onChange_;
    TimerHandle timer_;
    double interval_ = 0;
    bool hasSample_ = false;
    int samplesRequested_ = 0;
    int samplesApplied_ = 0;
};

} // namespace vuzavo
