#pragma once

#include <QAbstractButton>

namespace vuzavo {

class Spinner;

// The small round button of the Drives panel's header and cards: a symbol, or a spinner while
// busy. Dimmed to 0.4 when not enabled; a busy button keeps full opacity but takes no clicks.
// Its help text is its tooltip and accessible name.
class DrivesIconButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 28;

    DrivesIconButton(const QString& symbol, const QString& helpKey, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    bool isBusy() const { return busy_; }
    void setBusy(bool busy);
    bool isActionEnabled() const { return actionEnabled_; }
    void setActionEnabled(bool enabled);

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void apply();

    QString symbol_;
    bool busy_ = false;
    bool actionEnabled_ = true;
    bool hovering_ = false;
    Spinner* spinner_;
};

} // namespace vuzavo
