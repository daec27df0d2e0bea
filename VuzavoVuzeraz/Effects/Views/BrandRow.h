#pragma once

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QWidget>

namespace vuzavo {

class VoiceButton;
class VoicePlayer;

// The brand line at the head of the right-hand panels: the tornado mark, the two brand words
// and the voice toggle at the trailing end.
class BrandRow : public QWidget {
    Q_OBJECT
public:
    explicit BrandRow(VoicePlayer* voice, QWidget* parent = nullptr);

    VoiceButton* voiceButton() const { return voice_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    VoiceButton* voice_;
    paint::WidgetPicture picture_;
};

} // namespace vuzavo
