#pragma once

#include "core/theme/app_text_styles.h"

#include <QMargins>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace mirvanto {

class TilloraInputFrame;

// A tap-to-choose field that looks like an input: the current choice as text (with an optional
// second, smaller line), a down arrow or the caller's trailing view, and a spinner while the
// choices load. Tapping it (only when enabled, not loading and with an action) calls `onTap`,
// where the caller opens its own picker and then sets the new value.
class TilloraSelectField : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        QString label;
        QString value;
        QString secondaryText;
        std::function<void()> onTap;
        QWidget *prefixIcon = nullptr;
        QWidget *suffixIcon = nullptr;
        bool enabled = true;
        bool loading = false;
        bool placeholder = false;
        std::optional<TilloraTextStyle> valueStyle;
        std::optional<QMargins> contentPadding;
        bool showArrow = true;
    };

    explicit TilloraSelectField(const Options &options, QWidget *parent = nullptr);

    QString value() const { return m_options.value; }
    void setValue(const QString &value, bool placeholder = false);
    QString secondaryText() const { return m_options.secondaryText; }
    void setSecondaryText(const QString &text);
    bool isLoading() const { return m_options.loading; }
    void setLoading(bool loading);
    bool isPlaceholder() const { return m_options.placeholder; }
    void setOnTap(std::function<void()> onTap);
    void setFieldEnabled(bool enabled);
    // Whether a tap does anything now.
    bool isTappable() const;

    TilloraInputFrame *frame() const { return m_frame; }
    // True when the two-line form is shown (a non-blank secondary text).
    bool showsSecondaryLine() const;
    // The style the value is drawn in now.
    TilloraTextStyle valueStyle() const;

Q_SIGNALS:
    void tapped();

private:
    friend class SelectFieldContent;
    void refresh();

    Options m_options;
    TilloraInputFrame *m_frame = nullptr;
    QWidget *m_contentView = nullptr;
    QVariantAnimation m_spin;
};

} // namespace mirvanto
