#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <map>
#include <string>

class QWidget;

namespace vuzavo {

// Where the category cards and the card list lie on the Cleanup screen, in the screen's "root"
// coordinates: each card reports its frame under its category id, the card list its own frame
// under "__list"; a later report for a key replaces the earlier one. The screen keeps the map for
// the debris of a clean. Main thread only.
class CardFramesKey : public QObject {
    Q_OBJECT
public:
    using Frames = std::map<std::string, QRectF>;
    static constexpr const char* listKey = "__list";

    explicit CardFramesKey(QObject* parent = nullptr);

    // Merges next into into; for a key present in both, next's rectangle wins.
    static void merge(Frames& into, const Frames& next);

    // The widget whose coordinates are "root"; without one, each widget's window.
    void setRoot(QWidget* root);
    QWidget* root() const { return root_; }

    // A widget's rectangle in root coordinates (in its window's when root is not set).
    QRectF frameOf(const QWidget* widget) const;
    static QRectF frameIn(const QWidget* widget, const QWidget* root);

    const Frames& frames() const { return frames_; }
    // Records a frame; notifies only when it differs from the one stored.
    void report(const std::string& key, const QRectF& frame);
    // Forgets the frame of a card that went away.
    void withdraw(const std::string& key);

signals:
    void changed();

private:
    QPointer<QWidget> root_;
    Frames frames_;
};

} // namespace vuzavo
