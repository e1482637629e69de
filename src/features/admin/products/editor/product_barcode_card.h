#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;

namespace mirvanto {

class TilloraBarcodeScanField;

// The bars of a barcode: Code 128 drawn by zint, so the printed card scans. Draws nothing for an
// empty text or an area without size.
class ProductBarcodeBars : public QWidget
{
    Q_OBJECT
public:
    explicit ProductBarcodeBars(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    // The symbol, one pixel per module (empty when the text cannot be encoded).
    static QImage render(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QImage m_symbol;
};

// The editor's barcode card: a header, the read-only barcode field (filled by scans only) and
// either the bars with the code under them or "No barcode".
class ProductBarcodeCard : public QWidget
{
    Q_OBJECT
public:
    explicit ProductBarcodeCard(QWidget *parent = nullptr);
    QString barcode() const;
    void setBarcode(const QString &code);
    TilloraBarcodeScanField *field() const { return m_field; }
    ProductBarcodeBars *bars() const { return m_bars; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    TilloraBarcodeScanField *m_field = nullptr;
    QWidget *m_stamp = nullptr;
    ProductBarcodeBars *m_bars = nullptr;
    QLabel *m_code = nullptr;
    QWidget *m_empty = nullptr;
};

} // namespace mirvanto
