#include "LayoutFaults.h"
#include "QtApp.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using vuzavo::testing::layoutFaults;

namespace {

// Draws its text itself and asks for its width only by its hint, as the screens' chips do.
class Painted : public QWidget {
public:
    explicit Painted(QWidget* parent = nullptr) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }
    QSize sizeHint() const override { return {90, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawText(rect(), QStringLiteral("painted"));
    }
};

QLabel* fixedLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setFixedSize(90, 20);
    return label;
}

} // namespace

TEST(LayoutFaults, ASqueezedRowIsFoundAndScrollsOverlaysAndTuckedNeighboursAreNot) {
    QWidget window;
    window.resize(400, 200);
    // A row that needs 186 points, given 150.
    auto* row = new QWidget(&window);
    row->setGeometry(0, 0, 150, 24);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(fixedLabel(QStringLiteral("first")));
    line->addWidget(new Painted);
    // The same in a scroll area, which shows a part of its content by design.
    auto* scroll = new QScrollArea(&window);
    scroll->setGeometry(0, 40, 150, 40);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* strip = new QWidget;
    auto* chips = new QHBoxLayout(strip);
    chips->addWidget(fixedLabel(QStringLiteral("one")));
    chips->addWidget(fixedLabel(QStringLiteral("two")));
    scroll->setWidget(strip);
    // A caption tucked under the widget above it by a negative spacing.
    auto* column = new QWidget(&window);
    column->setGeometry(200, 0, 100, 100);
    auto* stack = new QVBoxLayout(column);
    stack->setSpacing(0);
    stack->addWidget(fixedLabel(QStringLiteral("above")));
    stack->addSpacing(-6);
    stack->addWidget(fixedLabel(QStringLiteral("tucked")));
    stack->addStretch(1);
    // A layer laid over everything by hand, outside any layout, as sheets and overlays are.
    auto* overlay = new QWidget(&window);
    overlay->setGeometry(0, 0, 400, 200);
    window.show();
    QCoreApplication::processEvents();

    const QString faults = layoutFaults(window).join(QLatin1Char('\n'));
    EXPECT_TRUE(faults.contains(QStringLiteral("QLabel \"first\" overlaps QWidget"))) << faults.toStdString();
    EXPECT_TRUE(faults.contains(QStringLiteral("squeezed to"))) << faults.toStdString();
    EXPECT_FALSE(faults.contains(QStringLiteral("\"one\""))) << faults.toStdString();
    EXPECT_FALSE(faults.contains(QStringLiteral("\"tucked\""))) << faults.toStdString();

    // A widget showing text placed past its parent's edge, known by what it draws alone.
    auto* beyond = new Painted(row);
    beyond->setGeometry(196, 2, 90, 20);
    beyond->show();
    row->setGeometry(0, 0, 200, 24); // room enough for the row itself
    QCoreApplication::processEvents();
    const QStringList left = layoutFaults(window);
    ASSERT_EQ(left.size(), 1) << left.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(left[0], QStringLiteral("QWidget at 196,2 90x20 reaches outside QWidget at 0,0 200x24"));
}

namespace {

// Paints a text, then whatever `after` draws over its own face.
class Drawn : public QWidget {
public:
    Drawn(std::function<void(QPainter&)> paint, QWidget* parent) : QWidget(parent), paint_(std::move(paint)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paint_(p);
    }

private:
    std::function<void(QPainter&)> paint_;
};

} // namespace

// Text that a hand-placed button, a shape drawn later or the painter's clip hides is found, in
// whatever widget draws it; a cut the widget marks with a cue and a button beside the text are not.
TEST(LayoutFaults, TextUnderAButtonUnderAShapeOrCutByAClipIsFound) {
    const QString words = QStringLiteral("Different Names");
    struct Case {
        const char* what;
        std::function<void(QPainter&)> paint;
        QRect button; // a push button placed by hand beside or over the text; empty: none
        const char* found; // a part of the fault expected; empty: none
    };
    const std::vector<Case> cases{
        {"plain", [&](QPainter& p) { p.drawText(QPointF(10, 30), words); }, {}, ""},
        {"button beside", [&](QPainter& p) { p.drawText(QPointF(10, 30), words); }, QRect(200, 10, 80, 30), ""},
        {"button over", [&](QPainter& p) { p.drawText(QPointF(10, 30), words); }, QRect(40, 10, 120, 30),
         "lies under QPushButton"},
        {"capsule over",
         [&](QPainter& p) {
             p.drawText(QPointF(10, 30), words);
             p.setBrush(Qt::white);
             p.drawRoundedRect(QRectF(40, 12, 120, 26), 13, 13);
         },
         {}, "lies under a shape drawn over it"},
        {"clipped",
         [&](QPainter& p) {
             p.setClipRect(QRect(0, 0, 40, 60));
             p.drawText(QPointF(10, 30), words);
         },
         {}, "cut by its clip"},
        {"clipped under a cue",
         [&](QPainter& p) {
             p.setClipRect(QRect(0, 0, 40, 60));
             p.drawText(QPointF(10, 30), words);
             p.fillRect(QRect(26, 0, 14, 60), Qt::black);
         },
         {}, ""},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.resize(320, 60); // the painting widget is no layer over the whole window
        new Drawn(c.paint, &window);
        window.findChild<Drawn*>()->setGeometry(0, 0, 300, 60);
        if (!c.button.isEmpty()) (new QPushButton(QStringLiteral("Never Merge"), &window))->setGeometry(c.button);
        window.show();
        QCoreApplication::processEvents();
        const QString faults = layoutFaults(window).join(QLatin1Char('\n'));
        if (*c.found)
            EXPECT_TRUE(faults.contains(QString::fromUtf8(c.found))) << c.what << ": " << faults.toStdString();
        else
            EXPECT_TRUE(faults.isEmpty()) << c.what << ": " << faults.toStdString();
    }
}

namespace {

// Rows of text 30 points apart drawn by the list's viewport, and `room` points below the last.
class RowList : public QAbstractScrollArea {
public:
    RowList(int rows, int room, QWidget* parent) : QAbstractScrollArea(parent), rows_(rows), room_(room) {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        verticalScrollBar()->setRange(0, std::max(0, rows_ * 30 + room_ - viewport()->height()));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        for (int i = 0; i < rows_; ++i) {
            const int top = 30 * i - verticalScrollBar()->value();
            p.fillRect(QRect(0, top + 2, viewport()->width(), 26), Qt::darkGray); // a card under the bar too
            p.drawText(QPointF(10, top + 20), QStringLiteral("row %1").arg(i));
        }
    }

private:
    int rows_;
    int room_;
};

} // namespace

// A bar floating over a list's last rows hides none of them when the list keeps room below its
// last row to scroll it clear of the bar; without that room the last rows stay under it. The
// list, stacked below the bar, hides nothing of the bar's own title.
TEST(LayoutFaults, AFloatingBarMayCoverRowsOnlyWhereTheListScrollsThemClear) {
    struct Case {
        int rows;
        int room;
        bool found;
    };
    for (const Case c : {Case{20, 60, false}, Case{20, 0, true}, Case{3, 0, false}, Case{6, 0, true}}) {
        QWidget window;
        window.resize(320, 200); // the list is no layer over the whole window
        auto* list = new RowList(c.rows, c.room, &window);
        list->setGeometry(0, 0, 300, 200);
        (new QPushButton(QStringLiteral("Remove"), &window))->setGeometry(20, 150, 260, 40);
        window.show();
        QCoreApplication::processEvents();
        const int before = list->verticalScrollBar()->value();
        const QString faults = layoutFaults(window).join(QLatin1Char('\n'));
        EXPECT_EQ(faults.contains(QStringLiteral("lies under QPushButton \"Remove\"")), c.found)
            << c.rows << " rows, " << c.room << " below: " << faults.toStdString();
        EXPECT_FALSE(faults.contains(QStringLiteral("\"Remove\" lies under"))) << faults.toStdString();
        EXPECT_EQ(list->verticalScrollBar()->value(), before) << "the list is left where it was";
    }
}
