#pragma once

#include <QLabel>
#include <QTextLayout>

#include <memory>
#include <optional>

namespace mirvanto {

// A label of one line of plain text that keeps its text laid out between paints. QLabel shapes
// its text again at every paint; a screen of a hundred labels painted twice pays that two
// hundred times. The line is placed and drawn as QLabel draws it, to the pixel. Anything
// beyond one plain line (rich text, wrapping, a frame, a margin, an indent, a mnemonic, a
// disabled label, a style sheet) is painted by QLabel itself.
class TilloraPlainLabel : public QLabel
{
public:
    explicit TilloraPlainLabel(const QString &text = {}, QWidget *parent = nullptr);
    ~TilloraPlainLabel() override;

    // As QLabel's, from the kept line (QLabel lays its text out three times for them).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool drawsItsOwnLine() const;
    const QTextLayout &laidOut(const QString &text, Qt::LayoutDirection direction) const;
    // The size QLabel asks for its one line; none when QLabel must measure it itself.
    std::optional<QSize> lineSize() const;

    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable QString m_laidText;
    mutable QFont m_laidFont;
    mutable Qt::LayoutDirection m_laidDirection = Qt::LeftToRight;
};

} // namespace mirvanto
