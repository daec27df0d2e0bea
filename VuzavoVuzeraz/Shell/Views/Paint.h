#pragma once

#include "VuzavoVuzeraz/Shell/Views/Elision.h"
#include "VuzavoVuzeraz/Shell/Theme.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTextOption>

#include <functional>
#include <vector>

class QPainter;
class QWidget;

// Drawing helpers shared by the controls: colours and gradients from the theme, fonts in
// points, capsules, inside strokes, soft shadows and text that shrinks before it truncates.
// One point is one device-independent pixel.
namespace vuzavo::paint {

QColor colour(const RGB& rgb, double opacity = 1);
QColor white(double opacity);
// Secondary small text: white at Theme::secondaryText.
QColor secondaryText();
// A theme colour as small text, lightened where it would not read on the brightest ground.
QColor tintedText(const RGB& tint);
// A theme colour at `opacity` as small text: as given where it reads on the brightest ground, else
// opaque and lightened as far as it must be.
QColor tintedText(const RGB& tint, double opacity);
// The colour mixed `amount` (0...1) of the way towards white.
QColor towardsWhite(const RGB& rgb, double amount);

// The theme gradient spread over rect, every stop's alpha multiplied by opacity.
QLinearGradient gradient(const LinearGradient& shape, const QRectF& rect, double opacity = 1);

enum class Design { standard, rounded, monospaced };
// Small text follows the desktop's font size: a desktop font larger than 10 points at 96 dots per
// inch enlarges text under 11 pixels by the same ratio (at most 1.5); larger text keeps the sizes
// the layout was drawn for. Read once.
double smallTextScale();
// The system font at size points. There is no rounded system face here; it falls back to the
// standard one.
QFont font(double size, int weight, Design design = Design::standard);

QPainterPath capsule(const QRectF& rect);
QPainterPath roundedRect(const QRectF& rect, double radius);

// A border: a stroke whose outer edge lies on the shape's edge. A negative radius means capsule.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush, double width);

// The keyboard focus ring every control draws over itself while it has the focus: a 2-point white
// line `inset` points inside the shape (a negative radius means capsule), so it stands apart from
// the borders and selection rings beneath it.
void focusRing(QPainter& painter, const QRectF& rect, double radius, double inset = 1);
// The same ring on a bright, many-coloured ground (the gradient buttons): the white line runs
// between two dark bands, so it stands apart from every colour beneath it (white on cyan alone
// hardly does).
void brightFocusRing(QPainter& painter, const QRectF& rect, double radius, double inset = 1);

// A soft shadow of an alpha mask: the mask blurred (radius as a blur radius, the standard
// deviation being half of it) and painted in colour. The returned image is larger than the
// mask by margin(radius) on each side.
int margin(double radius);
QImage blurredShadow(const QImage& mask, const QColor& colour, double radius);
// The soft shadow of a rounded rectangle, drawn where blurredShadow's picture of its mask would lie
// (the rectangle grown by margin(radius) on every side). It comes from one small blur kept per
// corner, radius, colour and density, so a rectangle that changes size costs no blur.
void roundedShadow(QPainter& painter, const QRect& rect, double cornerRadius, const QColor& colour, double radius);
// A premultiplied colour image blurred in place of its size (radius as above, in points).
QImage blurred(QImage image, double radius);

// Draws what paint draws (in painter coordinates, inside bounds) with a soft shadow under it.
void withShadow(QPainter& painter, const QRectF& bounds, const QColor& shadow, double radius, QPointF offset,
                const std::function<void(QPainter&)>& paint);
// The same, the figure and its shadow kept by `key` (with the bounds' size and place within whole
// points, the pixel ratio, the hints, colour and radius): paint runs only when one of them changes,
// so `key` must name everything the figure is drawn from (text, font, colours); an empty key keeps
// nothing. For a figure repainted many times a second under something that moves.
void withShadow(QPainter& painter, const QRectF& bounds, const QColor& shadow, double radius, QPointF offset,
                const QString& key, const std::function<void(QPainter&)>& paint);

// Text limited to one line that may shrink to minScale of its size before it is truncated.
struct FittedText {
    QFont font;
    QString text;
    double width = 0;
};
FittedText fit(const QString& text, const QFont& font, double available, double minScale,
               Qt::TextElideMode elide = Qt::ElideRight);
double textWidth(const QString& text, const QFont& font);
double lineHeight(const QFont& font);
// The height of the line `text` takes in `font`: taller than the font's own where a face it falls
// back to for some of the text stands taller (Thai), so a box of this height holds it uncut.
double lineHeight(const QString& text, const QFont& font);
// `text` elided to `available` points (the shared helpers' one way to cut a text short, so a
// review run learns of every cut).
QString elide(const QString& text, const QFont& font, double available, Qt::TextElideMode mode = Qt::ElideRight);
// `text` wrapped at word bounds into `rect` with the painter's font and `flags` (Qt::TextWordWrap
// is added): the shared way to draw a wrapped text, so a review run learns of lines that fall
// below the box (or words wider than it), which the painter's clip would hide without a trace.
void drawWrapped(QPainter& painter, const QRectF& rect, int flags, const QString& text);
// `text` broken into lines of at most `width` points (a name at word bounds where it can be, a long
// word of its own anywhere), for a caller that draws each line and makes room for them. Past `most`
// lines the last one holds the rest, elided as `elide` cuts (a review run learns of the cut as the
// whole text and what its lines show).
QStringList wrapLines(const QString& text, const QFont& font, double width, int most,
                      QTextOption::WrapMode mode = QTextOption::WrapAtWordBoundaryOrAnywhere);
// Tells a review run that a text meant to be shown in full was cut by the caller's own means.
void noteCut(const QString& text, const QString& shown, double width, double available);

// What the shared text helpers had to cut: each text elided to fit, or wider than the box it was
// drawn in. Recorded only while a recorder lives (review runs); free otherwise.
struct TextCut {
    QString text;
    QString shown;
    // The text's own width at its final size and the room it had; for a wrapped text whose lines
    // fall below its box, the height its lines need and the box's.
    double width = 0;
    double available = 0;
};
class TextCutRecorder {
public:
    TextCutRecorder();
    ~TextCutRecorder();
    TextCutRecorder(const TextCutRecorder&) = delete;
    TextCutRecorder& operator=(const TextCutRecorder&) = delete;
    const std::vector<TextCut>& cuts() const { return cuts_; }
    void clear() { cuts_.clear(); }
    // Called by the helpers.
    static void note(const QString& text, const QString& shown, double width, double available);

private:
    std::vector<TextCut> cuts_;
};

// The cuts made while a kept picture was painted, told to the recorder again each time the
// picture is drawn: a picture painted before a review began, or drawn from the cache while it
// records, still reports what it cut.
class TextCutMemory {
public:
    // Runs `paint`, keeping what the helpers cut in it in place of what was kept before.
    void paint(const std::function<void()>& paint);
    // Tells the kept cuts to the recorder, if one lives.
    void replay() const;

private:
    std::vector<TextCut> cuts_;
};

// The ground of a screen's right-hand panel: a deep violet fill with a violet wash over its upper
// half and, on its leading edge, a hairline fading from clear through cyan and magenta to clear.
void sidePanel(QPainter& painter, const QRectF& rect, double cyanEdge = 0.55, double magentaEdge = 0.45);
// Empties the caches of drawn shadows, glows and panels: what the screens shown draw is made again
// when next drawn, and what a screen left drew goes with it.
void releaseKeptPictures();

// Upper case in the user's locale (captions look the key up unchanged and show it upper-cased).
QString upper(const QString& text);

// The box a symbol takes beside text of the given font size.
double symbolBox(double fontSize);

// Runs `paint` once for each rectangle of what the painter's widget repaints, the painter clipped
// to that rectangle alone (once, unclipped, when the repaint is one rectangle, the painter has a
// clip of its own or paints no widget). Qt copies or blends a picture row by row on this thread
// only under a clip of one rectangle; under a clip of several (two places of a window repainting
// at once: a swirl's frame and a button's light) it goes through its span filling, which spreads
// more than a hundred rows over its thread pool, and for the small pieces that repaint many times
// a second the pool's wake-ups cost more than the copying. For pictures laid over the repainted
// places, not for drawing that is dear to repeat.
void byRect(QPainter& painter, const std::function<void()>& paint);

// A widget's still picture, kept at its size: drawn at the widget's top left, and painted anew
// (onto a clear picture, antialiased) only when the widget's size, its pixel ratio or `key` change.
class WidgetPicture {
public:
    void draw(QPainter& painter, const QWidget& widget, const std::function<void(QPainter&)>& paint,
              const QString& key = {});

private:
    QPixmap pixmap_;
    QString key_;
    TextCutMemory cuts_;
};

} // namespace vuzavo::paint
