#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

namespace mirvanto {

class TilloraInputFrame;
class TilloraKeyboardWedge;

// A read-only box labelled "Barcode" that a keyboard-wedge scanner fills. While it has focus and
// capture is on, the window's key events go through a TilloraKeyboardWedge (450 ms key gap,
// code units 33-126, at least 4 characters): each scan replaces the whole text (caret at its
// end) and is announced with `scanned`. The text can be selected and copied, never typed.
class TilloraBarcodeScanField : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString label = QStringLiteral("Barcode");
        QString hint;
        bool enabled = true;
        bool autofocus = false;
        bool focusable = false;  // may take keyboard focus (and shows a caret)
        bool focusOnTap = false; // a click asks for focus
        bool captureScans = false;
    };

    static constexpr int kKeyGapMs = 450;
    static constexpr int kMinLength = 4;

    explicit TilloraBarcodeScanField(QWidget *parent = nullptr);
    explicit TilloraBarcodeScanField(const Options &options, QWidget *parent = nullptr);

    // The controller's text.
    QString text() const;
    void setText(const QString &text);

    void setCaptureScans(bool capture);
    bool capturesScans() const { return m_options.captureScans; }
    void setFocusable(bool focusable);
    void setFocusOnTap(bool focusOnTap);
    const Options &options() const { return m_options; }

    QLineEdit *lineEdit() const { return m_edit; }
    TilloraKeyboardWedge *wedge() const { return m_wedge; }

Q_SIGNALS:
    // A scan replaced the text.
    void scanned(const QString &code);
    void textChanged(const QString &text);

private:
    void applyFocusPolicy();

    Options m_options;
    TilloraInputFrame *m_frame = nullptr;
    QLineEdit *m_edit = nullptr;
    TilloraKeyboardWedge *m_wedge = nullptr;
};

} // namespace mirvanto
