#pragma once

#include <QWidget>

namespace vuzavo {

class CountingText;
class DaziruView;
class GlowButton;
class ProtectionModel;
class QuietButton;
class TrashNotice;

// The right-hand column of the Protection screen: the swirl with the tab's figure in its middle
// (bytes selected, or threats), the boxed summary of the last scan, the tab's main button, the
// rescan button and the note on where removed items go.
class ProtectionSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 400;
    // A narrow screen takes its room from the panel first, down to this width, so the lists keep
    // what their labels and counts need.
    static constexpr int narrowPanelWidth = 300;
    static constexpr int listWidth = 460;
    static int widthFor(int screenWidth);

    explicit ProtectionSidePanel(ProtectionModel& model, QWidget* parent = nullptr);

    void refresh();

    DaziruView* swirl() const { return swirl_; }
    GlowButton* mainButton() const { return main_; }
    QuietButton* rescanButton() const { return rescan_; }
    bool showsPermanentNotice() const;
    // The summary rows as (title key, value), in order.
    std::vector<std::pair<QString, int>> summaryRows() const;
    QString centerNumber() const;
    QString centerUnit() const;
    // The note under the buttons while something of the selection is deleted for good: "some",
    // or "all" when nothing of it goes to the Trash.
    QString permanentNote() const;
    QString headline() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ProtectionModel& model_;
    DaziruView* swirl_;
    QWidget* center_;
    CountingText* figure_;
    QWidget* summary_;
    GlowButton* main_;
    QuietButton* rescan_;
    TrashNotice* trash_;
    QWidget* permanent_;
};

} // namespace vuzavo
