#pragma once

#include <QColor>
#include <QWidget>

namespace vuzavo {

// The small upper-case monospaced section caption. The key is looked up unchanged and its text
// shown in upper case; on one line, shrinking to 60 % before it is cut.
class Caption : public QWidget {
    Q_OBJECT
public:
    Caption(const QString& titleKey, const QColor& tint, QWidget* parent = nullptr);

    QString titleKey() const { return titleKey_; }
    // The text as shown.
    QString shownText() const;
    QColor tint() const { return tint_; }
    void setTint(const QColor& tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString titleKey_;
    QColor tint_;
};

} // namespace vuzavo
