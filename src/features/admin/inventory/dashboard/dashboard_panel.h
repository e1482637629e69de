#pragma once

#include "features/admin/inventory/inventory_panel.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace mirvanto {

class TilloraLabel;

// One panel of the dashboard grid: an inventory panel with 12 px inner space holding the title
// (14 px bold), the optional subtitle (12 px muted), the optional trailing label at the right of
// the title, and the content filling the rest.
class DashboardPanel : public InventoryPanel
{
    Q_OBJECT
public:
    DashboardPanel(const QString &title, const QString &subtitle, QWidget *trailing,
                   QWidget *content, QWidget *parent = nullptr);

    QString title() const;
    QWidget *body() const { return m_body; }
    // Puts `content` where the body is; the old body goes.
    void setBody(QWidget *content);

private:
    TilloraLabel *m_title = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
};

// The centred muted message of a panel with nothing to show.
class PanelEmpty : public QWidget
{
    Q_OBJECT
public:
    explicit PanelEmpty(const QString &message, QWidget *parent = nullptr);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A pill-shaped label: the text in 11 px bold in the colour, on the colour at 12 %. Denser than
// the documents' StockStatusPill (12 px semi-bold on 10 %), to sit in the dashboard's small rows.
class StatusPill : public QWidget
{
    Q_OBJECT
public:
    StatusPill(const QString &label, const QColor &color, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QColor m_color;
};

// A tinted circle (or rounded square) holding a glyph in the colour.
class TintedIcon : public QWidget
{
    Q_OBJECT
public:
    TintedIcon(const QString &icon, const QColor &color, int size, int glyphSize,
               bool circle = true, QWidget *parent = nullptr);
    QString iconName() const { return m_icon; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QColor m_color;
    int m_glyph;
    bool m_circle;
};

// A product's picture in a square tinted with the colour: the picture cropped to cover it, or
// the fallback glyph at 0.56 of the size while there is none or it failed to load.
class ProductThumbnail : public QWidget
{
    Q_OBJECT
public:
    ProductThumbnail(const QJsonObject &row, int size, const QString &fallbackIcon,
                     const QColor &color, QWidget *parent = nullptr);
    std::optional<QUrl> url() const { return m_url; }
    bool showsImage() const { return !m_image.isNull(); }
    QString fallbackIcon() const { return m_icon; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QUrl> m_url;
    QImage m_image;
    QString m_icon;
    QColor m_color;
};

} // namespace mirvanto
