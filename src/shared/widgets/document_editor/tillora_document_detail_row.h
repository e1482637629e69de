#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <QWidget>

#include <optional>

namespace mirvanto {

class DocumentText;
class TilloraLabel;

// One label and value row of a details list ("Subtotal", "Balance" ...), already formatted.
struct TilloraDocumentDetail
{
    QString label;
    QString value;
    std::optional<QColor> valueColor; // none: the document text colour
    bool emphasized = false;          // label at weight 600, value at 700
    bool dividerAfter = false;        // a divider follows (never after the last row)
    bool uniformSize = true;          // both at body size; off: caption label, subtitle value
    double labelScale = 1.0;
    double valueScale = 1.0;

    bool operator==(const TilloraDocumentDetail &other) const = default;
};

// A details row: the label wraps inside the left half of the row; the value stays on one line,
// right-aligned in the right half, and is drawn smaller when it does not fit there.
class TilloraDocumentDetailRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGap = 8;

    explicit TilloraDocumentDetailRow(const TilloraDocumentDetail &detail,
                                      QWidget *parent = nullptr);

    const TilloraDocumentDetail &detail() const { return m_detail; }
    // Shows another detail in the same widgets.
    void setDetail(const TilloraDocumentDetail &detail);
    TilloraLabel *labelWidget() const { return m_label; }
    DocumentText *valueWidget() const { return m_value; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int half(int width) const { return std::max(0, (width - kGap) / 2); }
    int labelHeight(int width) const;
    void placeChildren();

    // The wrapped label's height for the last widths asked (layouts ask again and again).
    mutable QHash<int, int> m_labelHeights;

    TilloraDocumentDetail m_detail;
    TilloraLabel *m_label = nullptr;
    DocumentText *m_value = nullptr;
};

} // namespace mirvanto
