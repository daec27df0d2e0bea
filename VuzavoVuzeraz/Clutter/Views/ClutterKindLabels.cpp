/*
 * Looks up a file kind's text key and symbol name in one constant table, using the kind's numeric
 * value as the row index.
 */
#include "VuzavoVuzeraz/Clutter/Views/ClutterKindLabels.h"

#include <array>

namespace vuzavo {

namespace {

struct Label {
    const char* key;
    const char* symbol;
};

// In the kinds' declared order.
constexpr std::array<Label, 9> labels{{
    {"clutter.kindVideo", "film.fill"},
    {"clutter.kindAudio", "waveform"},
    {"clutter.kindImage", "photo.fill"},
    {"clutter.kindArchive", "doc.zipper"},
    {"clutter.kindDiskImage", "opticaldiscdrive.fill"},
    {"clutter.kindInstaller", "shippingbox.fill"},
    {"clutter.kindDocument", "doc.text.fill"},
    {"clutter.kindApplication", "macwindow"},
    {"clutter.kindOther", "doc.fill"},
}};

} // namespace

// The index is not range-checked, so each kind needs its row at the matching position: value 3
// reads the fourth row, "clutter.kindArchive".
QString ClutterKindLabels::key(daziru::clutter::FileKind kind) {
    return QString::fromLatin1(labels[static_cast<std::size_t>(kind)].key);
}

QString ClutterKindLabels::symbol(daziru::clutter::FileKind kind) {
    return QString::fromLatin1(labels[static_cast<std::size_t>(kind)].symbol);
}

} // namespace vuzavo
