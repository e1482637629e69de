#pragma once

#include <QString>
#include <QWidget>

namespace mirvanto {

class TilloraInputFrame;

// The look every date field shares: the kit's input decoration with the field's label, a
// leading glyph (18 px, the palette's icon colour) and a muted down arrow when icons are shown,
// and the shown text (14 px w500, muted when it is a placeholder). Taps (when enabled) emit
// `tapped`.
class TilloraPickerField : public QWidget
{
    Q_OBJECT
public:
    TilloraPickerField(const QString &label, const QString &icon, bool showIcons,
                       QWidget *parent = nullptr);

    void setText(const QString &text, bool placeholder);
    QString text() const { return m_text; }
    bool isPlaceholder() const { return m_placeholder; }
    void setFieldEnabled(bool enabled);
    bool isFieldEnabled() const { return m_enabled; }
    TilloraInputFrame *frame() const { return m_frame; }

Q_SIGNALS:
    void tapped();

private:
    friend class PickerFieldText;
    TilloraInputFrame *m_frame = nullptr;
    QWidget *m_textView = nullptr;
    QString m_text;
    bool m_placeholder = false;
    bool m_enabled = true;
};

} // namespace mirvanto
