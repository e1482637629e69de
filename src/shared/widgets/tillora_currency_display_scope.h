#pragma once

// The wrapper that loads the currency settings and exchange rates once for the screens inside
// it and hands them one money formatter (`TilloraCurrencyDisplayData`). It reloads whenever
// the display currency, the business settings, the user settings or the selected branch
// change; screens below find it along their parent chain with `of(widget)` and rebuild through
// `watch` (or simply repaint: the scope repaints everything inside it on a change).

#include "shared/data/tillora_currency_display_data.h"
#include "shared/widgets/tillora_scope_frame.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>

namespace mirvanto {

class TilloraCurrencyDisplayScope : public TilloraScopeFrame
{
    Q_OBJECT
public:
    // Wraps `child` (may be set later with setChild). The first load starts from the event
    // loop, right after construction.
    explicit TilloraCurrencyDisplayScope(QWidget *child = nullptr, QWidget *parent = nullptr);
    ~TilloraCurrencyDisplayScope() override;

    const TilloraCurrencyDisplayData &data() const { return m_data; }
    // Loads started so far.
    int loadCount() const { return m_loadCounter; }
    bool isLoading() const { return m_running > 0; }

    // The nearest scope at or above `widget` along parentWidget(), or none.
    static TilloraCurrencyDisplayScope *find(const QWidget *widget);
    // The data of the nearest scope; the default data (not loaded: every money text is "...")
    // when there is none.
    static TilloraCurrencyDisplayData of(const QWidget *widget);
    // Calls `onChanged` whenever the data of the scope above `widget` changes, and when the
    // widget moves under another scope (looked up again when it is re-parented or shown).
    // Stops with the widget.
    static void watch(QWidget *widget, std::function<void()> onChanged);

    void reload() override;

    // On: a failed load keeps the last good data (before one, the data stays not loaded, and
    // the next change tries again). Off (the default): a failed load shows the loaded default.
    void setKeepLastGoodOnFailure(bool keep) { m_keepLastGood = keep; }

    // On (the default): a change asks every widget inside to repaint, for those that write
    // money as they paint. Off: for a child that builds what shows money anew on changed(),
    // the rest of it (its navigation, its header) is not painted again for nothing.
    void setRepaintsOnChange(bool repaints) { m_repaintsOnChange = repaints; }

Q_SIGNALS:
    // The data changed; everything inside has been asked to repaint (unless told otherwise).
    void changed();

private:
    QCoro::Task<> load();
    void setData(TilloraCurrencyDisplayData data);

    TilloraCurrencyDisplayData m_data;
    int m_loadCounter = 0;
    int m_running = 0;
    bool m_keepLastGood = false;
    bool m_repaintsOnChange = true;
};

// The spelling screens use to read the formatter: TilloraCurrencyDisplay::of(this).
class TilloraCurrencyDisplay
{
public:
    TilloraCurrencyDisplay() = delete;
    static TilloraCurrencyDisplayData of(const QWidget *widget)
    {
        return TilloraCurrencyDisplayScope::of(widget);
    }
};

} // namespace mirvanto
