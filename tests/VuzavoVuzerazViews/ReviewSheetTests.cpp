// Lays out every control in its main states on one dark sheet and writes it as a PNG into the
// build folder (review/controls.png), to be looked at by eye. It asserts only that the picture
// was written; the other tests check sizes and states.
#include "QtApp.h"
#include "VuzavoVuzeraz/Cleanup/Views/FailureList.h"
#include "VuzavoVuzeraz/Cleanup/Views/SectionHeader.h"
#include "VuzavoVuzeraz/Shell/Theme.h"
#include "VuzavoVuzeraz/Shell/Views/Badge.h"
#include "VuzavoVuzeraz/Shell/Views/Caption.h"
#include "VuzavoVuzeraz/Shell/Views/Chip.h"
#include "VuzavoVuzeraz/Shell/Views/FreedLine.h"
#include "VuzavoVuzeraz/Shell/Views/GlowButton.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"
#include "VuzavoVuzeraz/Shell/Views/Paint.h"
#include "VuzavoVuzeraz/Shell/Views/QuietButton.h"
#include "VuzavoVuzeraz/Shell/Views/SearchField.h"
#include "VuzavoVuzeraz/Shell/Views/SelectionMark.h"
#include "VuzavoVuzeraz/Shell/Views/SheetHeader.h"
#include "VuzavoVuzeraz/Shell/Views/SizeBar.h"
#include "VuzavoVuzeraz/Shell/Views/Symbols.h"
#include "VuzavoVuzeraz/Shell/Views/TrashNotice.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vuzavo;

namespace {

// The dark ground for the page and for the two screens that carry a sheet. It fills its whole
// rectangle itself, so the picture does not depend on the platform's window colour.
class Backdrop : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), paint::colour(Theme::night));
    }
};

// The dim caption above a control. It has no parent yet; the layout it is added to gives it one.
QLabel* note(const QString& text) {
    auto* label = new QLabel(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, paint::white(0.45));
    label->setPalette(palette);
    label->setFont(paint::font(10, QFont::Normal, paint::Design::monospaced));
    return label;
}

// Puts a caption above a control and returns the box without a parent, so the caller must add it
// to a layout. With `stretch` the control takes the full width of the cell; without it the left
// alignment holds it to its size hint, which shows a button or chip at its natural width.
QWidget* cell(QWidget* control, const QString& caption, bool stretch = false) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(6);
    layout->addWidget(note(caption));
    if (stretch) {
        layout->addWidget(control);
    } else {
        layout->addWidget(control, 0, Qt::AlignLeft);
    }
    return box;
}

// Every mapped symbol with its name, to check the mapping by eye.
class SymbolStrip : public QWidget {
public:
    SymbolStrip() {
        // Adding columns - 1 rounds the division up, so a last row that is only partly filled
        // still gets its height: 13 symbols give (13 + 5) / 6 = 3 rows and 102 points. The 34 must
        // match the row step in paintEvent.
        const int rows = int((symbolTable().size() + columns - 1) / columns);
        setMinimumHeight(rows * 34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(paint::font(9, QFont::Normal, paint::Design::monospaced));
        // Kept as a double so that six columns fill the width without losing the remainder on the
        // right.
        const double cellWidth = width() / double(columns);
        int index = 0;
        for (const SymbolEntry& entry : symbolTable()) {
            // Fills row by row: index 8 lands in column 8 % 6 = 2 and row 8 / 6 = 1, so y is 34.
            // The row division has to stay an integer one.
            const double x = (index % columns) * cellWidth;
            const double y = (index / columns) * 34.0;
            drawSymbol(p, QRectF(x, y + 4, 20, 20), QString::fromLatin1(entry.name), Qt::white, SymbolWeight::semibold);
            // Set again for each entry, so the name's colour does not hang on the pen drawSymbol
            // leaves behind.
            p.setPen(paint::white(0.5));
            // The name starts 6 points after the 20-point symbol and ends 4 points before the next
            // cell (26 + cellWidth - 30). Eliding in the middle keeps both ends of a dotted name,
            // where variants such as ".fill" differ.
            p.drawText(
                QRectF(x + 26, y, cellWidth - 30, 28), Qt::AlignLeft | Qt::AlignVCenter,
                p.fontMetrics().elidedText(QString::fromLatin1(entry.name), Qt::ElideMiddle, int(cellWidth - 30)));
            ++index;
        }
    }

private:
    static constexpr int columns = 6;
};

// Waits by running an event loop instead of sleeping, so timers, layout and paint events are still
// handled in the meantime.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// Builds the sheet band by band into a grid of four columns, then shows the page, sets the states
// that need a visible window, waits, and saves a picture. The controls are created with new and
// end up as children of `page`, which deletes them when the test ends.
TEST(ReviewSheet, WritesEveryControlInItsMainStates) {
    // Fixes how numbers are written for code that uses the default locale, so the sheet does not
    // change with the machine's language. It is set for the whole process and is not put back
    // here.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Backdrop page;
    // A starting size only, as a window's layout can raise it to its minimum. The two 620-point
    // screens below, with cell margins, the gap and the grid's margins, already need 2 x 648 + 4 +
    // 24 = 1324 points.
    page.resize(1320, 1560);
    auto* grid = new QGridLayout(&page);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setSpacing(4);
    // The grid row being filled. It moves on only after a whole band is placed, so cells added
    // between two increments share a row and must use different columns.
    int row = 0;

    // Glow buttons.
    auto* glowNormal = new GlowButton(QStringLiteral("button.scan"), QStringLiteral("scope"));
    // Still looks like a normal button here; the hover comes after the page is shown, as it does
    // for quietHover and chipHover.
    auto* glowHover = new GlowButton(QStringLiteral("button.clean"), QStringLiteral("sparkles"));
    auto* glowBusy = new GlowButton(QStringLiteral("button.scanning"), QStringLiteral("dot.radiowaves.left.and.right"));
    glowBusy->setBusy(true);
    auto* glowOff = new GlowButton(QStringLiteral("button.clean"), QStringLiteral("sparkles"));
    glowOff->setActionEnabled(false);
    grid->addWidget(cell(glowNormal, QStringLiteral("GlowButton"), true), row, 0);
    grid->addWidget(cell(glowHover, QStringLiteral("GlowButton hover"), true), row, 1);
    grid->addWidget(cell(glowBusy, QStringLiteral("GlowButton busy"), true), row, 2);
    grid->addWidget(cell(glowOff, QStringLiteral("GlowButton disabled"), true), row, 3);
    ++row;

    // Quiet buttons.
    auto* quiet = new QuietButton(QStringLiteral("confirm.cancel"), {}, 32);
    auto* quietIcon = new QuietButton(QStringLiteral("detail.done"), QStringLiteral("chevron.left"), 40);
    auto* quietHover = new QuietButton(QStringLiteral("button.rescan"), QStringLiteral("arrow.counterclockwise"), 32);
    auto* quietOff = new QuietButton(QStringLiteral("confirm.cancel"), QStringLiteral("xmark.circle.fill"), 32);
    quietOff->setEnabled(false);
    auto* quietWide = new QuietButton(QStringLiteral("confirm.cancel"), QStringLiteral("chevron.left"), 50);
    grid->addWidget(cell(quiet, QStringLiteral("QuietButton 32")), row, 0);
    grid->addWidget(cell(quietIcon, QStringLiteral("QuietButton 40 + symbol")), row, 1);
    grid->addWidget(cell(quietHover, QStringLiteral("QuietButton hover")), row, 2);
    grid->addWidget(cell(quietOff, QStringLiteral("QuietButton disabled")), row, 3);
    ++row;
    // No increment follows: this cell spans columns 0 and 1, and the chips and badges take columns
    // 2 and 3 of the same row.
    grid->addWidget(cell(quietWide, QStringLiteral("QuietButton 50 (wide)"), true), row, 0, 1, 2);

    // Chips and badges.
    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    auto* chipIdle = new Chip(QStringLiteral("Large"), {});
    auto* chipHover = new Chip(QStringLiteral("Old files"), QStringLiteral("doc.text.fill"));
    auto* chipSelected = new Chip(QStringLiteral("Duplicates"), QStringLiteral("square.stack.3d.up.fill"), true);
    chipRow->addWidget(chipIdle);
    chipRow->addWidget(chipHover);
    chipRow->addWidget(chipSelected);
    grid->addWidget(cell(chips, QStringLiteral("Chip: idle, hover, selected")), row, 2);
    auto* badges = new QWidget;
    auto* badgeRow = new QHBoxLayout(badges);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(6);
    badgeRow->addWidget(new Badge(QStringLiteral("SAFE"), paint::colour(Theme::mint), QStringLiteral("checkmark")));
    badgeRow->addWidget(new Badge(QStringLiteral("Admin"), paint::colour(Theme::amber), QStringLiteral("lock.fill")));
    badgeRow->addWidget(new Badge(QStringLiteral("Adware"), paint::colour(Theme::magenta),
                                  QStringLiteral("exclamationmark.triangle.fill")));
    badgeRow->addWidget(new Badge(QStringLiteral("2 GB"), paint::colour(Theme::cyan)));
    grid->addWidget(cell(badges, QStringLiteral("Badge")), row, 3);
    ++row;

    // Search fields.
    auto* searchEmpty = new SearchField(QStringLiteral("detail.search"));
    auto* searchText = new SearchField(QStringLiteral("detail.search"));
    searchText->setText(QStringLiteral("xcode"));
    // Differs from searchEmpty only by the focus it is given once the window is active.
    auto* searchFocused = new SearchField(QStringLiteral("detail.search"));
    grid->addWidget(cell(searchEmpty, QStringLiteral("SearchField empty"), true), row, 0);
    grid->addWidget(cell(searchText, QStringLiteral("SearchField with text"), true), row, 1);
    grid->addWidget(cell(searchFocused, QStringLiteral("SearchField focused"), true), row, 2);
    auto* captions = new QWidget;
    auto* captionRow = new QHBoxLayout(captions);
    captionRow->setContentsMargins(0, 0, 0, 0);
    captionRow->setSpacing(14);
    captionRow->addWidget(new Caption(QStringLiteral("summary.title"), paint::colour(Theme::cyan, 0.85)));
    captionRow->addWidget(new Caption(QStringLiteral("result.title"), paint::colour(Theme::magenta)));
    grid->addWidget(cell(captions, QStringLiteral("Caption")), row, 3);
    ++row;

    // Selection marks and size bars.
    auto* marks = new QWidget;
    auto* markRow = new QHBoxLayout(marks);
    markRow->setContentsMargins(0, 0, 0, 0);
    markRow->setSpacing(10);
    // Three sizes in three states give nine enabled marks; the loop after this one adds three
    // disabled ones at size 20, twelve in all.
    for (double size : {20.0, 18.0, 15.0}) {
        for (SelectionState state : {SelectionState::none, SelectionState::some, SelectionState::all}) {
            markRow->addWidget(new SelectionMark(state, true, size));
        }
        markRow->addSpacing(8);
    }
    for (SelectionState state : {SelectionState::none, SelectionState::some, SelectionState::all}) {
        markRow->addWidget(new SelectionMark(state, false, 20));
    }
    grid->addWidget(cell(marks, QStringLiteral("SelectionMark 20/18/15: none some all | disabled")), row, 0, 1, 2);
    auto* bars = new QWidget;
    auto* barColumn = new QVBoxLayout(bars);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(7);
    // Covers both ends of the range and a share too small to see: 0.0001 of a 300-point bar is
    // 0.03 points. It shows how the bar draws something that is nearly, but not quite, nothing.
    for (double fraction : {0.0, 0.0001, 0.35, 1.0}) {
        barColumn->addWidget(new SizeBar(fraction, false));
    }
    auto* shimmer = new SizeBar(0.55, true);
    barColumn->addWidget(shimmer);
    grid->addWidget(cell(bars, QStringLiteral("SizeBar 0, 0.0001, 0.35, 1, shimmering"), true), row, 2, 1, 2);
    ++row;

    // Section headers.
    auto* headers = new QWidget;
    auto* headerColumn = new QVBoxLayout(headers);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(2);
    // Sizes from zero through 999 bytes to tens of gigabytes, to compare how each is written. They
    // need 64 bits, as 21'400'000'000 does not fit in 32. The screen under the first sheet uses
    // the same table.
    const std::pair<const char*, std::int64_t> sections[] = {{"system", 3'456'789'012},
                                                             {"developer", 21'400'000'000},
                                                             {"ai", 0},
                                                             {"mailTrash", 812'000},
                                                             {"downloads", 999}};
    for (const auto& [section, bytes] : sections) {
        headerColumn->addWidget(new SectionHeader(QString::fromLatin1(section), bytes));
    }
    grid->addWidget(cell(headers, QStringLiteral("SectionHeader (ai: 0 bytes)"), true), row, 0, 1, 2);

    // Failure list and the trash notice.
    auto* failures = new FailureList({
        {QStringLiteral("caches|a"), QStringLiteral("caches"),
         QStringLiteral("com.example.a-very-long-cache-folder-name-that-goes-on-and-on.cache"),
         QStringLiteral("permission")},
        {QStringLiteral("logs|b"), QStringLiteral("logs"), QStringLiteral("DiagnosticReports"),
         QStringLiteral("missing")},
        {QStringLiteral("simulators|c"), QStringLiteral("simulators"), QStringLiteral("iPhone 15 Pro"),
         QStringLiteral("blocked")},
        // One program's caches, told apart by their subtitles, each with why it stayed.
        {QStringLiteral("caches|d"), QStringLiteral("caches"), QStringLiteral("Code"), QStringLiteral("diskFull"),
         QStringLiteral("Cache")},
        {QStringLiteral("caches|e"), QStringLiteral("caches"), QStringLiteral("Code"), QStringLiteral("noTrash"),
         QStringLiteral("Code Cache")},
        {QStringLiteral("caches|f"), QStringLiteral("caches"), QStringLiteral("Code"), QStringLiteral("readOnly"),
         QStringLiteral("GPUCache")},
    });
    // Stacks the list and the notice in one box, because a grid cell holds a single control.
    auto* failureBox = new QWidget;
    auto* failureColumn = new QVBoxLayout(failureBox);
    failureColumn->setContentsMargins(0, 0, 0, 0);
    failureColumn->setSpacing(10);
    failureColumn->addWidget(failures);
    failureColumn->addWidget(new TrashNotice);
    grid->addWidget(cell(failureBox, QStringLiteral("FailureList, TrashNotice"), true), row, 2, 1, 2);
    ++row;

    // A module screen with a sheet over it: header, freed line, notice and buttons.
    auto* screen = new Backdrop;
    // Keeps the grid from squeezing the screen to the height of its five headers, which would
    // leave the sheet too little room.
    screen->setMinimumSize(620, 520);
    auto* screenLayout = new QVBoxLayout(screen);
    // Gives the sheet something to lie over. The 5 must not exceed the number of entries in
    // `sections`, as nothing checks the index.
    for (int i = 0; i < 5; ++i) {
        screenLayout->addWidget(new SectionHeader(QString::fromLatin1(sections[i].first), sections[i].second));
    }
    auto* sheet = new ModuleSheet(screen, 440);
    sheet->addContent(
        new SheetHeader(QStringLiteral("tornado"), QStringLiteral("confirm.title"), QStringLiteral("confirm.message")));
    sheet->addSpacing(18);
    sheet->addContent(new FreedLine(QStringLiteral("summary.title"), QStringLiteral("3.46 GB")));
    sheet->addSpacing(14);
    sheet->addContent(new TrashNotice);
    sheet->addSpacing(18);
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(10);
    auto* cancel = new QuietButton(QStringLiteral("confirm.cancel"), {}, 50);
    auto* confirm = new GlowButton(QStringLiteral("button.clean"), QStringLiteral("sparkles"));
    buttonRow->addWidget(cancel);
    buttonRow->addWidget(confirm);
    sheet->addContent(buttons, {});
    // The default and cancel buttons are named to the sheet separately from being laid out, so
    // both must already exist. They are the same two widgets that sit in the row above.
    sheet->setDefaultButton(confirm);
    sheet->setCancelButton(cancel);
    grid->addWidget(cell(screen, QStringLiteral("ModuleSheet over a screen"), true), row, 0, 1, 2);

    // The second sheet takes the other path: a freed value much longer than usual, a header
    // without its message, and one button, with no default or cancel button named.
    auto* result = new Backdrop;
    result->setMinimumSize(620, 520);
    auto* resultSheet = new ModuleSheet(result, 400);
    resultSheet->addContent(
        new FreedLine(QStringLiteral("summary.title"), QStringLiteral("A very long freed value 999.99 GB total")));
    resultSheet->addSpacing(14);
    resultSheet->addContent(
        new SheetHeader(QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("result.title")));
    resultSheet->addSpacing(18);
    resultSheet->addContent(new GlowButton(QStringLiteral("detail.done"), QStringLiteral("checkmark")), {});
    grid->addWidget(cell(result, QStringLiteral("ModuleSheet: result, no message"), true), row, 2, 1, 2);
    ++row;
    // Must be stretched: the strip sets a minimum height but has no size hint, so left alignment
    // would leave it without a width.
    grid->addWidget(cell(new SymbolStrip, QStringLiteral("Symbols"), true), row, 0, 1, 4);

    // From here the order matters. The page is shown and made active first, because a widget takes
    // keyboard focus only in the active window; then come the focus and the hovers, and the
    // picture last.
    page.show();
    page.activateWindow();
    // Makes the page active from within Qt, since a platform without a window manager may not act
    // on the request above.
    QApplication::setActiveWindow(&page);
    searchFocused->setFocus();
    // No matching call with false follows, so the three hovered controls are still in that state
    // when the picture is taken.
    vuzavo::testing::hover(glowHover, true);
    vuzavo::testing::hover(quietHover, true);
    vuzavo::testing::hover(chipHover, true);
    // Gives the events and any transitions started above time to finish; a picture taken at once
    // could show the hovers half way.
    settle(700);

    // Renders the widget and its children directly instead of copying the screen, so it also works
    // on an offscreen platform and when other windows cover the page.
    const QImage image = page.grab().toImage();
    // Taken from the program's own folder and not the working directory, so the place is the same
    // however the test is started: a program in /build/bin writes to /build/review.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../review");
    // Also true when the folder is already there, so a repeated run passes and overwrites the
    // earlier picture.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("controls.png"));
    // The .png ending chooses the format. A failed save ends the test here, before a path is
    // printed that holds no new picture.
    ASSERT_TRUE(image.save(path));
    std::printf("review sheet: %s\n", qPrintable(QDir::cleanPath(path)));
    // Checked after the picture: without the focus, the cell captioned as focused would show just
    // another empty field.
    EXPECT_TRUE(searchFocused->isFocused());
}
