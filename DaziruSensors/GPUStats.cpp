/*
 * Finds the graphics device once, in the constructor, and then reports its load on request. The
 * constructor walks the DRM cards for an accelerator folder and a pair of PCI ids, falls back to
 * the PCI bus for the ids, and turns them into a name through modelName or a plain vendor label.
 * Later load reads depend only on the stored accelerator folder, so a machine can have a name and
 * still report no load.
 */
#include "DaziruSensors/GPUStats.h"

#include "DaziruPlatform/KernelFiles.h"
#include "DaziruSensors/HwmonFans.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>

namespace daziru::sensors {

namespace {

std::optional<unsigned> hexId(const std::string& path) {
    auto word = platform::readKernelWord(path);
    if (!word) return std::nullopt;
    std::string_view text = *word;
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // The whole word must be hexadecimal and fit 16 bits, the width of a PCI id; modelName's key
    // buffers count on that.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFFFF) return std::nullopt;
    return value;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string shortVendor(unsigned vendor, std::string_view listed) {
    switch (vendor) {
    case 0x1002: return "AMD";
    case 0x10DE: return "NVIDIA";
    case 0x8086: return "Intel";
    default: return std::string(listed);
    }
}

} // namespace

std::vector<std::string> GPUStatsReader::defaultPciIdLists() {
    return {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"};
}

GPUStatsReader::GPUStatsReader(std::string root, std::vector<std::string> pciIdLists) {
    std::string drm = root + "/sys/class/drm";
    std::optional<std::pair<unsigned, unsigned>> ids;
    for (const auto& card : naturalFolderEntries(drm)) {
        // card0, card1: not their connectors (card0-HDMI-A-1).
        if (!card.starts_with("card") || card.size() == 4 || card.find('-') != std::string::npos) continue;
        std::string device = drm + "/" + card + "/device";
        auto vendor = hexId(device + "/vendor"), model = hexId(device + "/device");
        bool busy = exists(device + "/gpu_busy_percent");
        // The first card with both ids supplies them, and the first card with a busy file may
        // replace them. With card0 lacking that file and card1 having it, card0's ids are taken
        // and then overwritten by card1's. This test has to run before accelerator_ is set on the
        // next line, or the replacement would never happen.
        if (vendor && model && (!ids || (busy && accelerator_.empty()))) ids = {{*vendor, *model}};
        if (busy && accelerator_.empty()) accelerator_ = device;
    }
    // Without a DRM card a display controller may still sit on the PCI bus (PCI class 03).
    if (!ids) {
        std::string pci = root + "/sys/bus/pci/devices";
        for (const auto& slot : naturalFolderEntries(pci)) {
            std::string device = pci + "/" + slot;
            // The class word holds the base class in its top byte, so a VGA controller reading
            // 0x030000 matches.
            if (!platform::readKernelWord(device + "/class").value_or("").starts_with("0x03")) continue;
            auto vendor = hexId(device + "/vendor"), model = hexId(device + "/device");
            if (vendor && model) {
                ids = {{*vendor, *model}};
                break;
            }
        }
    }
    if (ids) {
        for (const auto& list : pciIdLists)
            if (auto text = platform::readKernelFile(list, 8u << 20)) {
                name_ = modelName(*text, ids->first, ids->second);
                // A list that does not know the vendor gives nothing and the next one is tried; a
                // hit on the vendor alone already ends the search.
                if (name_) break;
            }
        // With no usable list the ids themselves go into the name, as in "AMD graphics
        // [1002:73bf]".
        if (!name_) {
            char text[32];
            std::snprintf(text, sizeof text, "[%04x:%04x]", ids->first, ids->second);
            name_ = shortVendor(ids->first, "Graphics") + " graphics " + text;
        }
    }
}

std::optional<double> GPUStatsReader::currentUtilization() const {
    if (accelerator_.empty()) return std::nullopt;
    // The power state has to be checked before the busy file is opened, since that read would wake
    // the card.
    if (platform::readKernelWord(accelerator_ + "/power/runtime_status").value_or("") == "suspended") return std::nullopt;
    auto percent = platform::readKernelNumber(accelerator_ + "/gpu_busy_percent");
    if (!percent) return std::nullopt;
    return utilization(static_cast<double>(*percent));
}

std::optional<double> GPUStatsReader::utilization(double percent) {
    if (!std::isfinite(percent)) return std::nullopt;
    double value = percent / 100.0;
    if (!(value > 0)) return 0.0;
    return value > 1 ? 1.0 : value;
}

std::optional<std::string> GPUStatsReader::modelName(const std::string& pciIds, unsigned vendor, unsigned device) {
    // Four hex digits, two spaces and the terminator take 7 bytes; the leading tab brings the
    // device key to exactly 8.
    char vendorKey[8], deviceKey[8];
    std::snprintf(vendorKey, sizeof vendorKey, "%04x  ", vendor);
    std::snprintf(deviceKey, sizeof deviceKey, "\t%04x  ", device);
    std::string_view text = pciIds;
    std::size_t at = 0;
    std::optional<std::string> vendorName;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(at, end - at);
        at = end + 1;
        if (!vendorName) {
            if (line.starts_with(vendorKey)) vendorName = std::string(line.substr(6));
            continue;
        }
        if (!line.empty() && line[0] != '\t' && line[0] != '#') break; // the next vendor
        // Subsystem lines begin with two tabs, so they never match a key that has a hex digit
        // after its single tab.
        if (!line.starts_with(deviceKey)) continue;
        std::string model(line.substr(7));
        // "Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]": the name in brackets is the one on the box.
        if (auto open = model.find('['), close = model.rfind(']');
            open != std::string::npos && close != std::string::npos && close > open + 1)
            model = model.substr(open + 1, close - open - 1);
        auto brand = shortVendor(vendor, *vendorName);
        // The brand is added only when the model lacks it: "Navi 21 [Radeon RX 6800]" for vendor
        // 0x1002 becomes "AMD Radeon RX 6800".
        return model.starts_with(brand) ? model : brand + " " + model;
    }
    if (vendorName) return shortVendor(vendor, *vendorName) + " graphics";
    return std::nullopt;
}

} // namespace daziru::sensors
