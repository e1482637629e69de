#pragma once

#include "features/admin/home/admin_home_layout.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace mirvanto {

class AdminTileHome;
class TilloraWindowSizeWatch;

// One module tile of the admin home.
class AdminHomeTile : public QAbstractButton
{
    Q_OBJECT
public:
    AdminHomeTile(AdminHomeTileEntry entry, double scale, QWidget *parent = nullptr);

    const AdminHomeTileEntry &entry() const { return m_entry; }
    double scale() const { return m_scale; }
    void setScale(double scale);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    AdminHomeTileEntry m_entry;
    double m_scale;
    bool m_hovered = false;
};

// The grid of tiles: its columns, spacing and tile shape come from the layout; it is as high as
// its rows (it does not scroll by itself) and paints the tiles' shadows.
class AdminTileGrid : public QWidget
{
    Q_OBJECT
public:
    explicit AdminTileGrid(QWidget *parent = nullptr);

    void setTiles(const QList<AdminHomeTileEntry> &entries, const AdminHomeLayout &layout);
    void setLayoutMeasures(const AdminHomeLayout &layout);
    QList<AdminHomeTile *> tiles() const { return m_tiles; }
    // The labels of the tiles, in order.
    QStringList labels() const;
    const AdminHomeLayout &measures() const { return m_layout; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void tileClicked(const mirvanto::AdminHomeTileEntry &entry);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF tileSize(int width) const;
    void place();

    AdminHomeLayout m_layout;
    QList<AdminHomeTile *> m_tiles;
};

// The header of the admin home on compact windows: the bell, the business name in the middle,
// the theme-mode and profile buttons. The employee home uses it without the theme-mode button.
class ResponsiveAdminDashboardHeader : public QWidget
{
    Q_OBJECT
public:
    explicit ResponsiveAdminDashboardHeader(QWidget *parent = nullptr);
    ResponsiveAdminDashboardHeader(bool themeModeButton, QWidget *parent);

    QString businessName() const { return m_name; }
    // The notification bell the app wires (TilloraProfileHooks); none when unwired.
    QWidget *bell() const { return m_bell; }

    // The stored "business_name" trimmed, else the "name" (or "business_name") of the stored
    // "business_json", else "Business Name".
    static QString loadBusinessName();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refreshName();

    QString m_name = QStringLiteral("Business Name");
    QWidget *m_nameLabel = nullptr;
    QWidget *m_bell = nullptr;
};

// The page of "/admin": the owner's dashboard in "pro" dashboard mode, else the lite home (a
// header and a grid of module tiles that follows the window's width).
class AdminDashboardScreen : public QWidget
{
    Q_OBJECT
public:
    explicit AdminDashboardScreen(QWidget *parent = nullptr);

    bool isShowingPro() const;
    bool isCompact() const { return currentLayout().compact; }
    const AdminHomeLayout &currentLayout() const;
    AdminTileGrid *tileGrid() const { return m_grid; }
    QStringList tileLabels() const;
    // The header shown now (DashboardHeader or ResponsiveAdminDashboardHeader).
    QWidget *header() const;
    QWidget *proDashboard() const { return m_pro; }

    // Runs the Plans tile.
    void openPlansOverview();
    // The business id from the stored "business_id" (integer or text), else the "id" of the
    // stored "business_json"; none unless above 0.
    static std::optional<qint64> readBusinessId();

    // The owner's dashboard shown in "pro" mode. Until that screen exists, a page with the home's
    // header and a note.
    using ProDashboardFactory = std::function<QWidget *(QWidget *parent)>;
    static void setProDashboardFactory(ProDashboardFactory factory);

private:
    void chooseHome();
    void relayout(bool force);
    void rebuildTiles();
    void openTile(const AdminHomeTileEntry &entry);

    QStackedLayout *m_stack = nullptr;
    AdminTileHome *m_home = nullptr;
    AdminTileGrid *m_grid = nullptr;
    QPointer<QWidget> m_pro;
    TilloraWindowSizeWatch *m_windowSize = nullptr;
};

// The "/admin" page factory for the route table.
QWidget *makeAdminDashboardScreen();

} // namespace mirvanto
