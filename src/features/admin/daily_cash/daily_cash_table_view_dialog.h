#pragma once

#include "features/admin/daily_cash/daily_cash_ui.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

class QAbstractButton;
class QLabel;
class QSlider;

namespace mirvanto {

class TilloraSwitch;

// A table's text size and visible columns, as the daily cash lists keep them.
struct DailyCashTableView
{
    static constexpr double kMinScale = 0.8;
    static constexpr double kMaxScale = 1.4;

    double fontScale = 1.0;
    QList<std::pair<QString, bool>> columns; // in display order
    bool bucketsVisible = true;

    // A key that is not listed counts as visible.
    bool isVisible(const QString &key) const;
    void setVisible(const QString &key, bool visible);
    static double clampScale(double scale);
    // "110%".
    static QString percentText(double scale);
    bool operator==(const DailyCashTableView &other) const = default;
};

// The "Table view" dialog of the daily cash lists: a font size slider between "Smaller" and
// "Larger", one chip per column and, when offered, the bucket-column switch. It works on a
// copy: "Reset" puts the defaults in the copy, "Apply" accepts it, any other way out drops it.
class DailyCashTableViewDialog : public daily_cash_ui::TitledCard
{
    Q_OBJECT
public:
    struct Chip
    {
        QString key;
        QString label;
    };
    DailyCashTableViewDialog(QWidget *context, const QString &title, QList<Chip> chips,
                             DailyCashTableView value, DailyCashTableView defaults,
                             bool offerBuckets, QSize maxSize);

    const DailyCashTableView &value() const { return m_value; }
    void setScale(double scale);
    void toggle(const QString &key);
    void reset();

private:
    void refresh();

    QList<Chip> m_chips;
    DailyCashTableView m_value;
    DailyCashTableView m_defaults;
    QSlider *m_slider = nullptr;
    QLabel *m_percent = nullptr;
    TilloraSwitch *m_bucketSwitch = nullptr;
    QList<QAbstractButton *> m_chipButtons;
};

} // namespace mirvanto
