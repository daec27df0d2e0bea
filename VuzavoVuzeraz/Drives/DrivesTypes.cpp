#include "VuzavoVuzeraz/Drives/DrivesTypes.h"

#include "DaziruDrives/DriveText.h"
#include "DaziruPlatform/EnumNames.h"
#include "VuzavoVuzeraz/Shell/Texts.h"

#include <QString>

#include <chrono>

namespace vuzavo {

namespace {

constexpr std::array<std::string_view, 7> kLinkSymbols = {"internaldrive.fill",   "mediastick",
                                                         "bolt.horizontal.fill", "sdcard.fill",
                                                         "opticaldiscdrive.fill", "network",
                                                         "externaldrive.fill"};

std::string composed(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()))
        .normalized(QString::NormalizationForm_C)
        .toStdString();
}

bool fat32Keeps(char32_t character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '_' || character == '-' || character == ' ';
}

} // namespace

std::string_view rawValue(DriveLink link) { return daziru::platform::enumName(kDriveLinkNames, link); }

std::optional<DriveLink> driveLink(std::string_view raw) {
    return daziru::platform::enumFromName<DriveLink>(kDriveLinkNames, raw);
}

std::string_view symbol(DriveLink link) { return daziru::platform::enumName(kLinkSymbols, link); }

std::optional<std::string> formatBlockKey(const DriveItem& drive) {
    if (drive.canFormat || drive.isInternal || drive.isBoot || !drive.formatBlock) return std::nullopt;
    const std::string& reason = *drive.formatBlock;
    // The screen says once that the disk service does not answer.
    if (reason == "internal" || reason == "boot" || reason == "noService") return std::nullopt;
    if (reason == "systemMount") return "drives.blockSystem";
    if (reason == "network") return "drives.blockNetwork";
    if (reason == "workspaceImage") return "drives.blockWorkspace";
    if (reason == "unmountedImage") return "drives.blockUnmounted";
    if (reason == "hostsDiskImage") return "drives.blockHostsImage";
    if (reason == "timeMachine") return "drives.blockTimeMachine";
    return "drives.blockUnchecked";
}

std::optional<std::string> formatBlockText(const DriveItem& drive) {
    auto key = formatBlockKey(drive);
    if (!key) return std::nullopt;
    return text(QString::fromStdString(*key)).toStdString();
}

std::string_view rawValue(DriveFormatChoice choice) {
    return daziru::platform::enumName(kDriveFormatChoiceNames, choice);
}

std::optional<DriveFormatChoice> driveFormatChoice(std::string_view raw) {
    return daziru::platform::enumFromName<DriveFormatChoice>(kDriveFormatChoiceNames, raw);
}

std::string cleaned(DriveFormatChoice choice, std::string_view name) {
    std::string trimmed = daziru::drives::DriveText::trimSpacesAndTabs(composed(name));
    if (choice != DriveFormatChoice::fat32) return trimmed;
    // Upper case first (so "ß" becomes "SS"), then ASCII only: a letter outside ASCII is dropped,
    // not folded.
    QString upper = QString::fromStdString(trimmed).toUpper();
    std::string kept;
    for (char32_t character : upper.toUcs4()) {
        if (kept.size() == 11) break;
        if (fat32Keeps(character)) kept.push_back(char(character));
    }
    return kept;
}

bool sameName(std::string_view typed, std::string_view name) {
    return daziru::drives::DriveText::trimSpacesAndTabs(composed(typed)) == composed(name);
}

double nowSince2001() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() - kSecondsFrom1970To2001;
}

const char* DrivesFailure::what() const noexcept {
    switch (kind_) {
    case Kind::failed: return message_.empty() ? "failed" : message_.c_str();
    case Kind::refused: return "refused";
    case Kind::notEnoughSpace: return "not enough space";
    case Kind::cancelled: return "cancelled";
    case Kind::unavailable: return "unavailable";
    }
    return "failed";
}

} // namespace vuzavo
