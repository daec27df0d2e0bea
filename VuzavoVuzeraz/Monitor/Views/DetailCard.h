#pragma once

#include <QColor>
#include <QWidget>

#include <memory>

class QScrollArea;
class QVBoxLayout;

namespace vuzavo {

namespace paint {
class WidgetPicture;
}

// The rounded panel of a detail page: an optional header (symbol and caption) above its content,
// inset by 12 points, on a faint fill with a hairline border.
class DetailCard : public QWidget {
    Q_OBJECT
public:
    // `titleKey` empty: no header. The card takes ownership of `content`.
    DetailCard(const QString& titleKey, const QString& symbol, const QColor& tint, QWidget* content,
               QWidget* parent = nullptr);
    ~DetailCard() override;

    QWidget* content() const { return content_; }
    // A list inside a card: a transparent vertical scroll area with a thin bar.
    static QScrollArea* scrolling(QWidget* content);
    // The symbol's colour (the memory pressure card follows the level).
    void setTint(const QColor& tint);
    QString titleKey() const { return titleKey_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString titleKey_;
    QWidget* content_;
    QColor tint_;
    QWidget* symbol_ = nullptr;
    std::unique_ptr<paint::WidgetPicture> ground_;
};

} // namespace vuzavo
