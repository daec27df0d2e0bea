#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daziru::clutter {

// One analysed photo; its identity is its path.
struct SimilarPhoto {
    using Date = std::chrono::system_clock::time_point;

    std::string url;
    int pixelWidth = 0; // 0 when the image does not state it
    int pixelHeight = 0;
    std::int64_t fileSize = 0;
    std::optional<Date> captureDate; // when it was taken, else when the file was created
    double sharpness = 0;            // larger is sharper; 0 when not measured
    bool isInPhotosLibrary = false;
    std::optional<std::string> burstIdentifier;
    // The capture date is the camera's own (EXIF), not the file's birth: only such dates tell
    // that two photos were taken together (files copied or saved at once share a birth time).
    bool captureDateFromImage = false;
    // A JPEG's quality estimated from its quantisation tables.
    std::optional<int> jpegQuality;
    bool namesCamera = false;        // its EXIF names the camera (make or model)
    std::optional<Date> fileCreated; // the file's birth time, where the file system keeps one
    double noise = 0;                // the grain of its picture, in grey levels; 0 when flat
    // Saved from another photo of its group (again at any setting, converted to PNG, or enlarged),
    // as its data shows: never that group's best shot. Set when the group is formed.
    bool savedFromAnother = false;
    // Which file was analysed (0 when unknown) and the time its status last changed then
    // (nanoseconds since 1970): a removal beside it acts only while it still is that file.
    std::uint64_t device = 0;
    std::uint64_t fileID = 0;
    std::optional<std::int64_t> changeTime;
    // Members of a group whose picture data are identical (one file copied, or its metadata alone
    // changed) share this number, from 1; 0 for none. Nothing tells which of them came first but
    // their times. Set when the group is formed.
    int sameDataAs = 0;

    // Two int sides always fit the 64-bit product.
    std::int64_t pixelCount() const { return static_cast<std::int64_t>(pixelWidth) * pixelHeight; }
    bool operator==(const SimilarPhoto&) const = default;
};

// original: other photos of the group were saved from it. takenFirst, createdFirst: others hold the
// same picture data, and this one was taken (or its file created) before them.
enum class BestShotReason { original, sharpest, highestResolution, largestFile, bestOverall, takenFirst, createdFirst };
inline constexpr std::array<BestShotReason, 7> kAllBestShotReasons = {
    BestShotReason::original,    BestShotReason::sharpest,    BestShotReason::highestResolution,
    BestShotReason::largestFile, BestShotReason::bestOverall, BestShotReason::takenFirst,
    BestShotReason::createdFirst};
std::string_view rawValue(BestShotReason reason);
std::optional<BestShotReason> bestShotReasonFromRawValue(std::string_view name);

// Photos that look alike: the best shot first, then the others in rank order.
struct SimilarPhotoGroup {
    std::vector<SimilarPhoto> photos;           // always two or more
    std::string best;                           // the first photo's path, also the group's identity
    std::vector<BestShotReason> bestReasons;    // never empty
    std::vector<std::string> suggestedRemovals; // the others, never a photo inside a Photos library
    bool operator==(const SimilarPhotoGroup&) const = default;
};

} // namespace daziru::clutter
