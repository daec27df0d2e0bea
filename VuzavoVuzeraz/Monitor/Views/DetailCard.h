#pragma once

#include <QColor>
#include <QWidget>

class QVBoxLayout;

namespace vuzavo {

// The rounded panel of a detail page: an optional header (symbol and caption) above its content,
// inset by 12 points, on a faint fill with a hairline border.
class DetailCard : public QWidget {
    Q_OBJECT
public:
    // `titleKey` empty: no header. The card takes ownership of `content`.
    DetailCard(const QString& titleKey, const QString& symbol, const QColor& tint, QWidget* content,
               QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    QString titleKey() const { return titleKey_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString titleKey_;
    QWidget* content_;
};

} // namespace vuzavo
