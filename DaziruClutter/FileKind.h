#pragma once

#include "DaziruClutter/UniformType.h"

#include <array>
#include <optional>
#include <string_view>

namespace daziru::clutter {

// The kind of a file, in the order the screens list kinds (the declared order is the sort order).
enum class FileKind { video, audio, image, archive, diskImage, installer, document, application, other };

inline constexpr std::array<FileKind, 9> kAllFileKinds = {
    FileKind::video,     FileKind::audio,    FileKind::image,       FileKind::archive, FileKind::diskImage,
    FileKind::installer, FileKind::document, FileKind::application, FileKind::other,
};

std::string_view rawValue(FileKind kind);
// Exactly the nine case names, case-sensitive; nothing for any other text.
std::optional<FileKind> fileKindFromRawValue(std::string_view name);

// The kind of a type; first matching rule wins where a type has several parents.
FileKind classifyType(const std::optional<UniformType>& type);
// The kind of a file name or path, from its extension.
FileKind classifyFileName(std::string_view fileName);

} // namespace daziru::clutter
