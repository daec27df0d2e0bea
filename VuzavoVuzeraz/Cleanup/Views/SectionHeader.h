#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

namespace vuzavo {

class Spring;

// Heads the cards of one cleanup section: the section's symbol, its name in upper case, a rule
// and the section's total size (only when it is at least one byte).
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    // section is the section's raw value: "system", "developer", "ai", "mailTrash", "downloads".
    SectionHeader(const QString& section, std::int64_t bytes, QWidget* parent = nullptr);

    QString section() const { return section_; }
    void setSection(const QString& section);
    std::int64_t bytes() const { return bytes_; }
    void setBytes(std::int64_t bytes);

    // The section's symbol ("gearshape.2.fill" for "system"); empty for an unknown section.
    static QString symbolFor(const QString& section);
    // "section." followed by the raw value.
    static QString titleKeyFor(const QString& section);
    // The byte text of bytes; empty when bytes is below 1.
    QString bytesText() const;
    // The byte text drawn now, while the count moves towards bytes; empty when bytes is below 1.
    QString shownBytesText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString section_;
    std::int64_t bytes_;
    Spring* count_;
};

} // namespace vuzavo
