#pragma once

#include "shared/widgets/document_editor/tillora_document_editor_inputs.h"

#include <QHash>
#include <QListView>
#include <QTimer>

#include <optional>

namespace mirvanto {

class DocumentHighlightFades;
class DocumentLinesModel;

// The lines as a narrow list (narrow items panel): one model row per line painted by a
// delegate, in the concept, card or legacy style, with a divider between lines, as high as its
// lines (the page scrolls it). A tap on a line reports the line; a long press asks to remove it;
// the legacy style's currency, quantity, unit price and total report their field.
class DocumentMobileLines : public QListView
{
    Q_OBJECT
public:
    enum class Style { conceptLine, card, legacy };
    static constexpr int kLongPressMs = 500;
    static constexpr int kPressFadeMs = 120;

    DocumentMobileLines(DocumentLinesModel *model, DocumentHighlightFades *fades,
                        QWidget *parent = nullptr);

    DocumentLinesModel *linesModel() const { return m_model; }
    DocumentHighlightFades *fades() const { return m_fades; }
    Style lineStyle() const { return m_style; }
    void setLineStyle(Style style);
    static Style styleFor(bool invoiceConcept, bool cardMobileLines);

    // The height of one line with its divider.
    int lineHeight() const;
    static int lineHeightFor(Style style);

    // Where things are, in viewport coordinates.
    QRect lineRect(int row) const;
    // The legacy style's info cell of a field (currency, quantity, unit price) or its total.
    QRect fieldRect(int row, TilloraDocumentLineField field) const;

    // The line a pointer holds down now.
    std::optional<int> pressedIndex() const { return m_pressedIndex; }
    // How far the pressed background of a row has come in (0..1).
    double pressLevel(int row) const { return m_pressLevels.value(row, 0.0); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void doItemsLayout() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void updateHeight();
    void setPressed(std::optional<int> row);
    void stepPressLevels();
    void longPress();
    std::optional<TilloraDocumentLineField> fieldAt(int row, const QPoint &pos) const;

    DocumentLinesModel *m_model;
    DocumentHighlightFades *m_fades;
    Style m_style = Style::card;
    std::optional<int> m_pressedIndex;
    QPoint m_pressPos;
    bool m_longPressed = false;
    QTimer m_longPressTimer;
    QTimer m_pressTimer;
    QHash<int, double> m_pressLevels;
    // Rows came or changed while the list was hidden: they are laid out when it shows.
    bool m_layoutWhenShown = false;
};

} // namespace mirvanto
