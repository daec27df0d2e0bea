#pragma once

#include <QWidget>

namespace vuzavo {

// A tinted warning line: a magenta symbol beside a text that wraps onto as many lines as it
// needs. The text is shown as given (the caller localises it).
class WarningRow : public QWidget {
    Q_OBJECT
public:
    WarningRow(const QString& symbol, const QString& text, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    QString text() const { return text_; }
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QString text_;
};

} // namespace vuzavo
