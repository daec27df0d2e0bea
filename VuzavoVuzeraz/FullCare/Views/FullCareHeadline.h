#pragma once

#include <QString>
#include <QWidget>

namespace vuzavo {

class CountingText;
class Spring;

// The Full Care panel's headline and subline. A new phase slides its headline in from below while
// the old one leaves upwards (a spring); within a phase the digits of either line roll into place.
// Under reduced motion, or while hidden, the texts change at once. Nothing runs once settled.
class FullCareHeadline : public QWidget {
    Q_OBJECT
public:
    static constexpr int headlineHeight = 38;
    static constexpr int sublineHeight = 18;
    static constexpr int slide = 10;

    explicit FullCareHeadline(QWidget* parent = nullptr);

    // `phase` is the headline's identity: a different one slides, the same one rolls its digits.
    void setTexts(int phase, const QString& headline, const QString& subline);
    QString headline() const;
    QString subline() const;
    // Whether a slide or roll is still under way.
    bool isMoving() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Spring* move_;
    CountingText* headline_;
    CountingText* subline_;
    QString leaving_;
    int phase_ = -1;
};

} // namespace vuzavo
