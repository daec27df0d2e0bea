#include "VuzavoVuzeraz/DiskLens/Views/LensConfirmSheet.h"

#include "VuzavoVuzeraz/DiskLens/Views/LensIconPainter.h"

#include "VuzavoVuzeraz/DiskLens/Views/LensSheetParts.h"
#include "VuzavoVuzeraz/Shell/ByteFormat.h"
#include "VuzavoVuzeraz/Shell/PathFormat.h"
#include "VuzavoVuzeraz/Shell/Texts.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/PaintedList.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace vuzavo {

namespace {

using daziru::clutter::DiskNode;

QString fromStd(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }


// The pending nodes, each a 42-point row after a divider.
class NodeRows : public QWidget {
public:
    NodeRows(DiskLensModel& model, std::vector<const DiskNode*> nodes) : model_(model), nodes_(std::move(nodes)) {
        setFixedHeight(static_cast<int>(43 * nodes_.size()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QFont nameFont = paint::font(12.5, QFont::DemiBold);
        const QFont pathFont = paint::font(9.5, QFont::Normal, paint::Design::monospaced);
        const QFont filesFont = paint::font(10, QFont::Normal, paint::Design::monospaced);
        const QFont sizeFont = paint::font(12, QFont::Medium, paint::Design::monospaced);
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            const DiskNode& node = *nodes_[i];
            const double top = 43.0 * static_cast<double>(i);
            if (i > 0) p.fillRect(QRectF(0, top - 1, width(), 1), paint::white(0.06));
            const double left = 14;
            const double right = width() - 14;
            LensIconPainter::paint(p, model_.icon(node), QRectF(left, top + 9, 24, 24));
            const QString size = ByteFormat::string(model_.overlay().size(node));
            const double sizeWidth = std::max(76.0, paint::textWidth(size, sizeFont));
            const QString files = countText(QStringLiteral("lens.files"), model_.overlay().fileCount(node));
            const double filesWidth = paint::textWidth(files, filesFont);
            p.setFont(sizeFont);
            p.setPen(paint::white(0.9));
            p.drawText(QRectF(right - sizeWidth, top, sizeWidth, 42), Qt::AlignRight | Qt::AlignVCenter, size);
            p.setFont(filesFont);
            p.setPen(paint::white(0.42));
            p.drawText(QRectF(right - sizeWidth - 10 - filesWidth, top, filesWidth, 42),
                       Qt::AlignLeft | Qt::AlignVCenter, files);
            const double textLeft = left + 34;
            const double room = std::max(0.0, right - sizeWidth - 20 - filesWidth - 8 - textLeft);
            p.setFont(nameFont);
            p.setPen(paint::white(0.95));
            p.drawText(QRectF(textLeft, top + 5, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(nameFont).elidedText(fromStd(node.name()), Qt::ElideMiddle, room));
            std::string path = node.path();
            std::string folder = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
            p.setFont(pathFont);
            p.setPen(paint::white(0.38));
            p.drawText(QRectF(textLeft, top + 23, room, 14), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(pathFont).elidedText(PathFormat::shortPath(QString::fromStdString(folder)),
                                                          Qt::ElideLeft, room));
        }
    }

private:
    DiskLensModel& model_;
    std::vector<const DiskNode*> nodes_;
};

} // namespace

double LensConfirmSheet::listHeight(std::size_t count) { return std::min(43.0 * static_cast<double>(count), 260.0); }

LensConfirmSheet::LensConfirmSheet(QWidget* host, DiskLensModel& model, std::vector<const DiskNode*> nodes)
    : ModuleSheet(host, 540) {
    addContent(new SheetHeader(QStringLiteral("tornado"), QStringLiteral("lens.confirmTitle"),
                               QStringLiteral("confirm.message")),
               {});
    addSpacing(18);
    std::int64_t total = 0;
    for (const auto* node : nodes) total += model.overlay().size(*node);
    listHeight_ = listHeight(nodes.size());
    const auto count = static_cast<qint64>(nodes.size());
    auto* box = new LensSummaryBox;
    box->add(plainScrollArea(new NodeRows(model, std::move(nodes)), listHeight_));
    box->divider();
    box->add(new LensTotalRow(count, total, Theme::cyan));
    addContent(box, {});
    addSpacing(20);
    auto* cancel = new QuietButton(QStringLiteral("confirm.cancel"), {}, 50);
    auto* trash = new GlowButton(QStringLiteral("lens.trash"), QStringLiteral("tornado"));
    addContent(lensButtonRow(cancel, trash), {});
    addSpacing(14);
    addContent(new TrashNotice, {});
    setDefaultButton(trash);
    setCancelButton(cancel);
    setOnDismiss([&model] { model.cancel(); });
    connect(cancel, &QAbstractButton::clicked, this, [&model] { model.cancel(); });
    connect(trash, &QAbstractButton::clicked, this, [&model] { model.confirm(); });
}

} // namespace vuzavo
