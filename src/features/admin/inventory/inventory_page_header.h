#pragma once

#include <QString>
#include <QWidget>

namespace mirvanto {

class TilloraLabel;

// The title block of an inventory page: the title (20 px, bold) and, when not blank, the
// subtitle 4 px below it (12 px, muted); at most 720 px wide, left-aligned.
class InventoryPageHeader : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryPageHeader(const QString &title, const QString &subtitle = {},
                                 QWidget *parent = nullptr);

    QString title() const;
    // Empty when the subtitle is blank (then none is shown).
    QString subtitle() const;

private:
    TilloraLabel *m_title = nullptr;
    TilloraLabel *m_subtitle = nullptr;
};

} // namespace mirvanto
