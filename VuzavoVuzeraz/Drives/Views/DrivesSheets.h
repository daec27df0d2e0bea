#pragma once

#include "VuzavoVuzeraz/Drives/DrivesTypes.h"
#include "VuzavoVuzeraz/Shell/Views/ModuleSheet.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <vector>

namespace vuzavo {

class DrivesModel;
class Ease;
class GlowButton;
class QuietButton;
class SheetHeader;
class Spring;

// The one-line text field of the Drives sheets: a translucent rounded box whose border takes the
// tint while it has the keyboard; it takes the focus when its sheet is shown.
class DrivesField : public QLineEdit {
    Q_OBJECT
public:
    DrivesField(const QString& prompt, const QColor& tint, bool monospaced, QWidget* parent = nullptr);
};

// One file system of the format sheet: symbol, title, description and, for exFAT, the
// recommended badge; highlighted with the spectrum when chosen.
class FileSystemCard : public QAbstractButton {
    Q_OBJECT
public:
    FileSystemCard(DriveFormatChoice choice, QWidget* parent = nullptr);
    DriveFormatChoice choice() const { return choice_; }
    bool isChosen() const { return chosen_; }
    void setChosen(bool chosen);
    // How far the chosen look shows, 0...1 (it springs over as the choice changes).
    double chosenLook() const;

    static QString title(DriveFormatChoice choice);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    DriveFormatChoice choice_;
    bool chosen_ = false;
    bool hovering_ = false;
    Spring* chosenLevel_; // 0...1, the chosen look moving in or out
};

// The erase sheet's danger button: locked (a padlock, dimmed) until the typed name matches.
class EraseButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit EraseButton(QWidget* parent = nullptr);
    void setUnlocked(bool unlocked);
    bool isUnlocked() const { return isEnabled(); }
    // How far the unlocked look shows, 0...1, and whether it is still fading.
    double unlockedLook() const;
    bool isFading() const;
    QSize sizeHint() const override { return {200, 50}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovering_ = false;
    Ease* unlocked_; // 0...1, the unlocked look fading over 0.25 s
};

// The format sheet (580 wide): the new name, the FAT32 name rule while FAT32 is chosen, the four
// file systems, Cancel (Escape, or a click beside the card) and Next (Return, once the cleaned
// name is not empty).
class DrivesFormatSheet : public ModuleSheet {
    Q_OBJECT
public:
    DrivesFormatSheet(QWidget* host, DrivesModel& model);
    void refresh();

    DrivesField* nameField() const { return field_; }
    const std::vector<FileSystemCard*>& cards() const { return cards_; }
    GlowButton* nextButton() const { return next_; }
    QuietButton* cancelButton() const { return cancel_; }
    // The FAT32 rule row's cleaned name, empty while the row is hidden.
    QString ruleName() const;

private:
    DrivesModel& model_;
    SheetHeader* header_;
    DrivesField* field_;
    QWidget* rule_;
    Spring* ruleLevel_; // the rule row's opacity, entering and leaving with the cards' spring
    QString ruleShown_; // the cleaned name last shown, kept while the row fades out
    std::vector<FileSystemCard*> cards_;
    QuietButton* cancel_;
    GlowButton* next_;
};

// The erase confirmation (500 wide): the drive's summary (name, media, capacity, every volume
// that goes, the new format), the danger note, the typed-name field and Cancel (Escape) beside
// Erase, which has no key and unlocks only when the drive's current name is typed. A click beside
// the card does nothing.
class DrivesEraseSheet : public ModuleSheet {
    Q_OBJECT
public:
    DrivesEraseSheet(QWidget* host, DrivesModel& model);
    void refresh();

    DrivesField* typedField() const { return field_; }
    EraseButton* eraseButton() const { return erase_; }
    // The warning sign with the question, and the summary whose first row names the drive.
    QWidget* question() const { return question_; }
    QWidget* summary() const { return summary_; }
    // The warning that the drive's data is lost, under the question.
    QWidget* warning() const { return warning_; }
    QuietButton* cancelButton() const { return cancel_; }
    // The summary rows as shown: title text and value.
    std::vector<std::pair<QString, QString>> rows() const;

private:
    DrivesModel& model_;
    DriveFormatDraft draft_;
    QWidget* question_ = nullptr;
    QWidget* summary_ = nullptr;
    QWidget* warning_ = nullptr;
    DrivesField* field_;
    QuietButton* cancel_;
    EraseButton* erase_;
};

// The erase result (460 wide): the new volume with its file system and space, or the failure;
// Done (Return, or a click beside the card) closes it.
class DrivesFormatResultSheet : public ModuleSheet {
    Q_OBJECT
public:
    DrivesFormatResultSheet(QWidget* host, DrivesModel& model, const DriveFormatResult& result);
    QuietButton* doneButton() const { return done_; }

private:
    QuietButton* done_;
};

} // namespace vuzavo
