/*
 * Tests how raw temperature readings become named, numbered and ordered sensors. Controller keys,
 * HID names and Linux chips each have their own rules, and the readings they give can then be
 * merged, sorted and summed up by group. Most expected lists pair the display name with the source
 * id, which shows both the order and which reading received which number.
 */
#include "DaziruSensors/SensorCatalog.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace daziru::sensors;
namespace Catalog = daziru::sensors::SensorCatalog;

namespace {
// Joins name and id into one string, so that a single comparison covers naming, numbering and
// order.
std::vector<std::string> names(const std::vector<TemperatureReading>& readings) {
    std::vector<std::string> result;
    for (const auto& reading : readings) result.push_back(reading.name + " (" + reading.id + ")");
    return result;
}
} // namespace

TEST(SensorCatalog, ControllerKeys) {
    struct Case {
        const char* key;
        std::optional<Catalog::Category> category;
    };
    // Matching is case-sensitive and needs the whole key: "tp01" and the three-character "Tp0"
    // have no category. The Battery prefix alone is not enough either, as TB0S shows.
    const Case cases[] = {
        {"Tp01", Catalog::Category{SensorGroup::cpu, "CPU P-core"}},
        {"Te05", Catalog::Category{SensorGroup::cpu, "CPU E-core"}},
        {"TB1T", Catalog::Category{SensorGroup::battery, "Battery"}},
        {"TB0S", std::nullopt},
        {"Tp0", std::nullopt},
        {"tp01", std::nullopt},
        {"TX01", std::nullopt},
        {"TW0P", Catalog::Category{SensorGroup::other, "Wi-Fi"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Catalog::smcCategory(c.key), c.category) << c.key;
}

TEST(SensorCatalog, ControllerReadingsArePlausibleAndNumbered) {
    // Both limits are included: 5.0 and 130.0 stay, while 4.9, 130.1 and NaN go. Tm01 is dropped
    // at exactly 40.0, which is taken as a placeholder, but Ta01 at 39.9 stays. ZZZZ has no
    // category. Numbers follow the key and not the input, so Tp01 is core 1, and a name that
    // occurs once gets no number.
    auto readings = Catalog::smcReadings({{"Tp09", 50}, {"Tp01", 51}, {"Tg05", 60}, {"Tm01", 40.0}, {"Tm02", 4.9},
                                          {"Tm03", 130.1}, {"Tm04", NAN}, {"TH01", 5.0}, {"Ta01", 39.9},
                                          {"TB1T", 130.0}, {"ZZZZ", 50}});
    EXPECT_EQ(names(readings), (std::vector<std::string>{"CPU P-core 1 (Tp01)", "CPU P-core 2 (Tp09)", "GPU (Tg05)",
                                                         "SSD (TH01)", "Battery (TB1T)", "Airflow (Ta01)"}));
}

TEST(SensorCatalog, HidNamesAndNumbering) {
    EXPECT_EQ(Catalog::hidCategory("PMU tcal"), std::nullopt);
    EXPECT_EQ(Catalog::hidCategory("  PMU vbat\t"), (Catalog::Category{SensorGroup::other, "PMU vbat"}));
    EXPECT_EQ(Catalog::hidCategory("PMU tdev3"), (Catalog::Category{SensorGroup::soc, "SoC Board"}));
    EXPECT_EQ(Catalog::hidCategory("pACC MTR Temp Sensor2"), (Catalog::Category{SensorGroup::cpu, "CPU P-core"}));
    // Digits in the names compare as numbers, so tdie10 comes after tdie2 and becomes Die 3. The
    // numbers shown are positions in that order, not the digits of the name.
    auto readings = Catalog::hidReadings({{"PMU tdie2", 50}, {"PMU tdie10", 51}, {"PMU tdie1", 52}, {"PMU tcal", 50},
                                          {"NAND CH0 temp", 40}, {"NAND CH0 temp", 44}, {"PMU vbat", 30}},
                                         {});
    EXPECT_EQ(names(readings), (std::vector<std::string>{"SoC Die 1 (PMU tdie1)", "SoC Die 2 (PMU tdie2)",
                                                         "SoC Die 3 (PMU tdie10)", "SSD (NAND CH0 temp)",
                                                         "PMU vbat (PMU vbat)"}));
    // Two readings under one name become a single entry with their mean, (40 + 44) / 2 = 42.
    EXPECT_EQ(readings[3].celsius, 42);
    // Ids compare untrimmed: the leading blank comes first.
    auto blank = Catalog::hidReadings({{"gas gauge", 30}, {" gas gauge", 31}}, {});
    EXPECT_EQ(names(blank), (std::vector<std::string>{"Battery 1 ( gas gauge)", "Battery 2 (gas gauge)"}));
    // The second argument names groups to leave out.
    EXPECT_TRUE(Catalog::hidReadings({{"PMU tdie1", 50}}, {SensorGroup::soc}).empty());
}

TEST(SensorCatalog, LinuxChips) {
    // Core numbers are handed out in id order, with temp10 after temp3, so the label "Core 8"
    // becomes CPU Core 3. A chip without a known name keeps its own name and label, as nct6775
    // does, and the reading of 200 is dropped as implausible.
    auto readings = Catalog::linuxReadings(
        {{"coretemp/temp1", "coretemp", "Package id 0", 52},
         {"coretemp/temp2", "coretemp", "Core 0", 50},
         {"coretemp/temp10", "coretemp", "Core 8", 51},
         {"coretemp/temp3", "coretemp", "Core 1", 40.0}, // no placeholder rule here
         {"nvme/temp1", "nvme", "Composite", 41},
         {"nvme/temp2", "nvme", "Sensor 1", 39},
         {"acpitz/zone0", "acpitz", "", 27.8, true},
         {"nct6775/temp1", "nct6775", "SYSTIN", 33},
         {"BAT0/zone3", "BAT0", "", 200}},
        {});
    EXPECT_EQ(names(readings),
              (std::vector<std::string>{"CPU Core 1 (coretemp/temp2)", "CPU Core 2 (coretemp/temp3)",
                                        "CPU Core 3 (coretemp/temp10)", "CPU Package (coretemp/temp1)",
                                        "SSD (nvme/temp1)", "SSD Sensor (nvme/temp2)", "System (acpitz/zone0)",
                                        "nct6775 SYSTIN (nct6775/temp1)"}));
}

TEST(SensorCatalog, MergeAndOrder) {
    auto smc = Catalog::smcReadings({{"Tp01", 50}});
    auto hid = Catalog::hidReadings({{"pACC MTR Temp Sensor1", 60}, {"SOC MTR Temp Sensor0", 55}}, {});
    // The controller already covers the CPU group, so the HID reading of 60 for a CPU core is left
    // out. SoC is missing from the controller readings and is taken from HID.
    auto merged = Catalog::merge(smc, hid);
    EXPECT_EQ(names(merged), (std::vector<std::string>{"CPU P-core (Tp01)", "SoC (SOC MTR Temp Sensor0)"}));
    // Names sort with their digits read as numbers, so core 2 precedes core 10, and the CPU group
    // comes before the GPU.
    auto order = Catalog::sorted({{"g", "GPU", SensorGroup::gpu, 1},
                                  {"p10", "CPU P-core 10", SensorGroup::cpu, 1},
                                  {"p2", "CPU P-core 2", SensorGroup::cpu, 1},
                                  {"e1", "CPU E-core 1", SensorGroup::cpu, 1}});
    EXPECT_EQ(names(order), (std::vector<std::string>{"CPU E-core 1 (e1)", "CPU P-core 2 (p2)", "CPU P-core 10 (p10)",
                                                      "GPU (g)"}));
}

TEST(ThermalSnapshot, GroupStatistics) {
    ThermalSnapshot snapshot;
    snapshot.temperatures = {{"a", "A", SensorGroup::cpu, 50}, {"b", "B", SensorGroup::cpu, 60},
                             {"c", "C", SensorGroup::ssd, 40}};
    // The mean of the two CPU readings, (50 + 60) / 2. The SSD reading of 40 must not enter it.
    EXPECT_EQ(snapshot.average(SensorGroup::cpu), 55);
    EXPECT_EQ(snapshot.hottest(SensorGroup::cpu), 60);
    // A group without readings has no average and no maximum, which keeps it apart from a real
    // value of 0.
    EXPECT_FALSE(snapshot.average(SensorGroup::gpu));
    EXPECT_FALSE(snapshot.hottest(SensorGroup::gpu));
    EXPECT_EQ(rawValue(SensorGroup::ambient), "ambient");
    EXPECT_EQ(sensorGroupFromRawValue("soc"), SensorGroup::soc);
    // Raw values are matched by exact case.
    EXPECT_FALSE(sensorGroupFromRawValue("SOC"));
}
