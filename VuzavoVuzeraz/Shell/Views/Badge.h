#pragma once

#include <QColor>
#include <QWidget>

namespace vuzavo {

// A tiny tinted pill label. Not interactive; always at its ideal size, so a narrow container
// makes it overflow rather than cut its label.
class Badge : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 16;

    Badge(const QString& title, const QColor& tint, const QString& symbol = {}, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    QColor tint() const { return m_tint; }
    void setTint(const QColor& tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void resizeToContent();

    QString m_title;
    QString m_symbol;
    QColor m_tint;
};

} // namespace vuzavo
