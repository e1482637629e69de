#pragma once

#include "shared/ui/tillora_input_decoration.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace mirvanto {

// Draws the kit's input decoration around a content view: the outlined, filled, rounded box,
// the label (inside while the field is empty and unfocused, otherwise floating on the top
// border), the hint, the leading and trailing views and an error line below. The fields of the
// kit (text, select, date, barcode) are built on it.
class TilloraInputFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TilloraInputFrame(QWidget *parent = nullptr);

    // Label, hint, prefix and suffix views (taken over as children), padding, label alignment.
    void setOptions(const TilloraInputDecorationOptions &options);
    const TilloraInputDecorationOptions &options() const { return m_options; }
    void setLabel(const QString &label);
    void setHint(const QString &hint);
    void setPrefix(QWidget *prefix);
    void setSuffix(QWidget *suffix);
    QWidget *prefix() const { return m_options.prefixIcon; }
    QWidget *suffix() const { return m_options.suffixIcon; }

    // The view inside the box (taken over as a child).
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    // The widget whose focus counts as the field's focus (default: the content).
    void setFocusSource(QWidget *source);

    // Whether the field holds something (a text, a choice): the label floats and the hint hides.
    void setHasContent(bool hasContent);
    bool hasContent() const { return m_hasContent; }
    // The label always floats (select and picker fields show a value).
    void setAlwaysFloating(bool floating);
    // Lines of content the box is high for (multi-line inputs).
    void setContentHeight(std::optional<int> height);

    void setErrorText(const std::optional<QString> &error);
    std::optional<QString> errorText() const { return m_error; }

    // Tap-to-choose fields: pointer cursor, hover highlight, `tapped` on click, Space or Enter.
    void setTappable(bool tappable);
    bool isTappable() const { return m_tappable; }

    bool isFieldFocused() const;
    bool isLabelFloating() const;
    // The decoration resolved for the active theme.
    TilloraInputDecoration decoration() const;
    // The border it paints now.
    TilloraInputBorder currentBorder() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int labelTop() const;
    int contentHeight() const;
    int boxHeight() const;
    // The error's lines at `frameWidth`, broken at words to fit.
    QStringList errorLines(int frameWidth) const;
    int errorHeight() const;
    QRect boxRect() const;
    QRect contentRect() const;
    void layoutChildren();

    TilloraInputDecorationOptions m_options;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_focusSource;
    bool m_hasContent = false;
    bool m_alwaysFloating = false;
    bool m_tappable = false;
    bool m_hovered = false;
    bool m_pressed = false;
    std::optional<int> m_contentHeight;
    std::optional<QString> m_error;
};

} // namespace mirvanto
