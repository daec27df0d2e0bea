#pragma once

#include "VuzavoVuzeraz/Shell/Views/Paint.h"

#include <QWidget>

namespace vuzavo {

// The one-line note that removed items go to the Trash ("confirm.note"). A caller whose items do
// not all go there names the note that is true for them. The caller places and stretches it; the
// content stays centred.
class TrashNotice : public QWidget {
    Q_OBJECT
public:
    explicit TrashNotice(QWidget* parent = nullptr);

    QString textKey() const { return textKey_; }
    void setTextKey(const QString& key);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString textKey_ = QStringLiteral("confirm.note");
    paint::WidgetPicture picture_;
};

} // namespace vuzavo
