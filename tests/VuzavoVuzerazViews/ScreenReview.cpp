#include "ScreenReview.h"

#include "LayoutFaults.h"
#include "ShownText.h"
#include "VuzavoVuzeraz/Cleanup/Views/CardColumn.h"
#include "VuzavoVuzeraz/Contacts/Views/ContactsListBody.h"
#include "VuzavoVuzeraz/Frame/Views/ModuleRail.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/SheetLayer.h"
#include "VuzavoVuzeraz/Shell/Views/Spring.h"
#include "VuzavoVuzeraz/Testing/TestScheduler.h"

#include <QAbstractAnimation>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vuzavo::testing {

std::string reviewSizeLabel(const ::testing::TestParamInfo<ReviewSize>& info) {
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

namespace {

// Whether a motion on Qt's animation clock or the real clock is still under way in `window`: an
// animation with an end, a spring, an ease, the contacts' fuse. Repeating motions (a glint, a
// pulse) have no end to wait for.
bool stillMoving(const QWidget& window) {
    const auto running = [](const auto& all, const auto& busy) { return std::ranges::any_of(all, busy); };
    return running(window.findChildren<QAbstractAnimation*>(),
                   [](const QAbstractAnimation* one) {
                       return one->state() == QAbstractAnimation::Running && one->totalDuration() >= 0;
                   }) ||
           running(window.findChildren<Spring*>(), [](const Spring* one) { return one->isMoving(); }) ||
           running(window.findChildren<Ease*>(), [](const Ease* one) { return one->isMoving(); }) ||
           running(window.findChildren<ContactsListBody*>(), [](const ContactsListBody* one) { return one->isMoving(); });
}

} // namespace

void settleScreens(TestScheduler& scheduler, QWidget& root) {
    for (int i = 0; i < 40; ++i) {
        scheduler.advance(0.1);
        QCoreApplication::processEvents();
    }
    // Cross-fades, springs and eases run on the real clock: wait while one is under way, at most
    // as long as the longest of them takes. Most have ended by now, and a wait of that length
    // for every picture cost the slow suites about a tenth of their time.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 450 && stillMoving(*root.window())) {
        QEventLoop wait;
        QTimer::singleShot(10, &wait, &QEventLoop::quit);
        wait.exec();
    }
    // The rail's width after a resize across the narrow width, the sheets coming in or going.
    if (auto* rail = root.findChild<ModuleRail*>()) rail->finishAnimations();
    finishLayerTransitions(&root);
    // CardColumn has no meta-object of its own, so findChildren cannot pick it out.
    for (QWidget* widget : root.findChildren<QWidget*>())
        if (auto* column = dynamic_cast<CardColumn*>(widget)) column->settleAll();
    scheduler.advance(0.1);
    QCoreApplication::processEvents();
}

bool runsAt(const ReviewSize& size) { return std::abs(qApp->devicePixelRatio() - size.scale) < 0.01; }

QStringList reviewFaults(QWidget& root, const ReviewSize& size, const QString& folder, const QString& name,
                         const std::function<bool(const QString&)>& meant) {
    QStringList faults;
    QString file = name + QStringLiteral("-%1x%2").arg(size.width).arg(size.height);
    if (size.scale != 1) file += QStringLiteral("@%1x").arg(size.scale);
    paint::TextCutRecorder cuts;
    const QImage picture = root.grab().toImage();
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../review/") + folder;
    if (!QDir().mkpath(path) || !picture.save(path + QLatin1Char('/') + file + QStringLiteral(".png"), "PNG"))
        faults << QStringLiteral("cannot save ") + file;
    for (const paint::TextCut& cut : cuts.cuts()) {
        // A cut that is meant still keeps enough to read, or gives way whole: "…" alone or a
        // fragment of a few letters says nothing.
        const bool fragment = !cut.shown.isEmpty() && paint::readableLength(cut.shown) < paint::leastShown;
        if (meant && meant(cut.text) && !fragment) continue;
        faults << QStringLiteral("%1: \"%2\" shown as \"%3\" (%4 points in %5)")
                      .arg(file, cut.text, cut.shown)
                      .arg(cut.width)
                      .arg(cut.available);
    }
    for (const QString& fault : layoutFaults(root)) faults << file + QStringLiteral(": ") + fault;
    for (const QString& said : unfilledTexts(root))
        faults << QStringLiteral("%1: \"%2\" is shown or said with its argument unfilled").arg(file, said);
    // A strip of chips scrolls sideways; the chosen one must be in view whole.
    for (Chip* chip : root.findChildren<Chip*>()) {
        if (!chip->isSelected() || !chip->isVisibleTo(&root)) continue;
        for (QWidget* up = chip->parentWidget(); up && up != &root; up = up->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(up);
            if (!area) continue;
            const QRect shown(chip->mapTo(area->viewport(), QPoint(0, 0)), chip->size());
            if (!area->viewport()->rect().contains(shown))
                faults << QStringLiteral("%1: the selected chip \"%2\" is not shown whole").arg(file, chip->title());
            break;
        }
    }
    return faults;
}

} // namespace vuzavo::testing
