#pragma once

#include <QString>
#include <QWidget>

#include <vector>

namespace vuzavo {

// The items a clean could not remove, each with its category and the reason, in the order given.
// Its height follows the rows: a 30-point head, then 1 + 36 points per failure.
class FailureList : public QWidget {
    Q_OBJECT
public:
    static constexpr int headHeight = 30;
    static constexpr int dividerHeight = 1;
    static constexpr int rowHeight = 36;

    // One failed item: its identity, its category's id, its title, the failure reason's raw
    // value ("permission", "missing", "diskFull", ...) and the item's subtitle, which goes before
    // the category so that items of one title ("Code") are told apart.
    struct Failure {
        QString id;
        QString categoryID;
        QString title;
        QString reason;
        QString subtitle;
        bool operator==(const Failure&) const = default;
    };

    explicit FailureList(std::vector<Failure> failures = {}, QWidget* parent = nullptr);

    const std::vector<Failure>& failures() const { return failures_; }
    void setFailures(std::vector<Failure> failures);

    static QString reasonKey(const QString& reason) { return QStringLiteral("result.") + reason; }
    static QString categoryKey(const QString& categoryID) { return QStringLiteral("category.") + categoryID; }

    // The texts of one row as drawn at the list's current width: the title may be cut in the
    // middle, the line below it ("subtitle · category") at its end, the reason never is.
    struct RowText {
        QString title;
        QString category;
        QString reason;
    };
    RowText rowText(std::size_t index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int listHeight() const;

    std::vector<Failure> failures_;
};

} // namespace vuzavo
