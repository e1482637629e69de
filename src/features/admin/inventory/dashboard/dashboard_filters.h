#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;

namespace mirvanto {

class TilloraButton;
class TilloraFlowLayout;
class TilloraIconButton;
class TilloraTextField;

// The dashboard's filter bar: search text, category, warehouse and date range, and "Filters"
// to load again. Controls take their set widths from 980 px, the whole width below (never
// more than the bar has). The choices always show the values they are given; changes a person
// makes go to the callbacks.
class DashboardFilters : public QWidget
{
    Q_OBJECT
public:
    struct Actions
    {
        std::function<void(const QString &text)> searchChanged;
        std::function<void(std::optional<QString> category)> categoryChanged;
        std::function<void(std::optional<qint64> warehouseId)> warehouseChanged;
        std::function<void(int days)> rangeChanged;
        std::function<void()> refresh;
    };

    explicit DashboardFilters(Actions actions, QWidget *parent = nullptr);

    void setCategories(const QStringList &options, const std::optional<QString> &selected);
    void setWarehouses(const QList<QJsonObject> &rows, std::optional<qint64> selected);
    void setRangeDays(int days);
    void setLoading(bool loading);

    TilloraTextField *searchField() const { return m_search; }
    QComboBox *categoryBox() const { return m_category; }
    QComboBox *warehouseBox() const { return m_warehouse; }
    QComboBox *rangeBox() const { return m_range; }
    TilloraButton *filtersButton() const { return m_filters; }

    static constexpr int kWideWidth = 980;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidths(int width);

    Actions m_actions;
    bool m_updating = false;
    TilloraFlowLayout *m_flow = nullptr;
    TilloraTextField *m_search = nullptr;
    TilloraIconButton *m_clear = nullptr;
    QComboBox *m_category = nullptr;
    QComboBox *m_warehouse = nullptr;
    QComboBox *m_range = nullptr;
    TilloraButton *m_filters = nullptr;
    QList<QWidget *> m_boxes; // each dropdown with its label
};

} // namespace mirvanto
