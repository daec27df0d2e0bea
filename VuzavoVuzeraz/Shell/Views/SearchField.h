#pragma once

#include <QWidget>

class QAbstractButton;
class QLineEdit;

namespace vuzavo {

class Ease;

// A pill-shaped text field for filtering a list: magnifying glass, the text, and a clear button
// while there is text. The caller owns the text (setText / textChanged) and filters with it.
class SearchField : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedHeight = 32;

    explicit SearchField(const QString& promptKey, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QString promptKey() const { return promptKey_; }
    void setPromptKey(const QString& key);

    bool isFocused() const { return focused_; }
    bool isClearVisible() const;
    QLineEdit* lineEdit() const { return edit_; }
    QAbstractButton* clearButton() const { return clear_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutChildren();

    QString promptKey_;
    QLineEdit* edit_;
    QAbstractButton* clear_;
    bool focused_ = false;
    Ease* focus_; // 0...1
};

} // namespace vuzavo
