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
    QString promptKey() const { return m_promptKey; }
    void setPromptKey(const QString& key);

    bool isFocused() const { return m_focused; }
    bool isClearVisible() const;
    QLineEdit* lineEdit() const { return m_edit; }
    QAbstractButton* clearButton() const { return m_clear; }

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

    QString m_promptKey;
    QLineEdit* m_edit;
    QAbstractButton* m_clear;
    bool m_focused = false;
    Ease* m_focus; // 0...1
};

} // namespace vuzavo
