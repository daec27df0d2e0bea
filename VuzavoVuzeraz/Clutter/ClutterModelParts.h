/*
 * Gives the clutter model's sources short names for the scanning library's types, together with
 * the limits and animations they have to agree on. The photo search publishes with the result
 * animation, while selection changes share another, so that one kind of change moves alike
 * wherever it starts. Sources that open the whole namespace with a using directive see each new
 * name added here unqualified, where it can clash with their own. The photo options come from one
 * builder, which keeps separate searches on equal settings.
 */
#pragma once

// What the clutter model's own source files share (the model is split by job across
// ClutterModel*.cpp); nothing outside the model uses it.

#include "DaziruClutter/DirectoryReader.h"
#include "DaziruClutter/DiskScanner.h"
#include "DaziruClutter/ImageFeature.h"
#include "DaziruPlatform/Log.h"
#include "VuzavoVuzeraz/Clutter/ClutterModel.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vuzavo::clutterparts {

using daziru::clutter::ClutterFile;
using daziru::clutter::DirectoryReaderKind;
using daziru::clutter::DiskScanner;
using daziru::clutter::DiskScanOptions;
using daziru::clutter::DiskScanProgress;
using daziru::clutter::DiskTree;
using daziru::clutter::DownloadItem;
using daziru::clutter::DownloadsReviewer;
using daziru::clutter::DuplicateFinder;
using daziru::clutter::DuplicateGroup;
using daziru::clutter::DuplicateOptions;
using daziru::clutter::DuplicateProgress;
using daziru::clutter::FileKind;
using daziru::clutter::InstallerStatus;
using daziru::clutter::LargeOldFileFinder;
using daziru::clutter::LargeOldOptions;
using daziru::clutter::PerceptualFeatureProvider;
using daziru::clutter::SimilarPhotoFinder;
using daziru::clutter::SimilarPhotoOptions;
using daziru::clutter::SimilarPhotoProgress;
using daziru::platform::logLine;

inline constexpr Animation resultAnimation = Animation::easeOut(0.3);
inline constexpr std::int64_t minimumLargeSize = 100'000'000;
inline constexpr std::int64_t oldAfterDays = 180;
inline constexpr std::int64_t minimumOldSize = 10'000'000;
// forget() hands this limit, the edge sample and the concurrency to the finder when it hashes
// surviving copies again, so a change here also affects which groups live on after a removal.
inline constexpr std::int64_t minimumDuplicateSize = 1'000'000;
inline constexpr std::int64_t edgeSampleSize = 65536;
inline constexpr int duplicateConcurrency = 4;
inline constexpr std::chrono::milliseconds treeProgressInterval{100};
inline constexpr Animation selectionAnimation = Animation::spring(0.2, 0.85);
inline constexpr Animation compareAnimation = Animation::spring(0.4, 0.85);

// The clutter screen's settings of the similar-photo search, for the search and the re-check.
daziru::clutter::SimilarPhotoOptions photoOptions(std::vector<std::string> folders, bool includePhotosLibrary,
                                                  std::string photosLibrary);

} // namespace vuzavo::clutterparts
