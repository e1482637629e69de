#pragma once

#include "core/theme/app_text_styles.h"

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace mirvanto {

// The header cell of the module screens' tables: the label in capitals, caption style at
// weight 600, muted; right-aligned when numeric (which wins over centred), else centred or left.
class TilloraTableHead : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        bool centered = false;
        bool numeric = false;
        std::optional<QColor> color;
        std::optional<TilloraTextStyle> style; // merged over the default (size, weight, colour)
        QMargins padding{8, 0, 8, 0};
        int height = 46;
    };

    explicit TilloraTableHead(const QString &label, QWidget *parent = nullptr);
    TilloraTableHead(const QString &label, const Options &options, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    QString shownText() const { return m_label.toUpper(); }
    Qt::Alignment alignment() const;

    // Paints a header label the same way (for item views' headers).
    static void paintLabel(QPainter &painter, const QRect &rect, const QString &label,
                           const Options &options);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    Options m_options;
};

} // namespace mirvanto
