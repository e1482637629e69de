#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace mirvanto {

// Shows one page at a time, known by a key. A new key replaces the page and cross-fades from a
// picture of the old one over 180 ms; the same key keeps the page that is there.
class InventoryPageSwitch : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryPageSwitch(QWidget *parent = nullptr);

    // Shows `page` (taken over) under `key` when the key differs from the current one; else
    // deletes `page` and keeps the current one. Returns whether the page was replaced.
    bool show(const QString &key, QWidget *page);
    QString key() const { return m_key; }
    // The next show() replaces the page whatever its key.
    void forgetKey()
    {
        m_key.clear();
        m_keyForgotten = true;
    }
    QWidget *page() const { return m_page; }
    bool isFading() const;

    static constexpr int kFadeMs = 180;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_key;
    bool m_keyForgotten = false;
    QPointer<QWidget> m_page;
    QPointer<QLabel> m_ghost;
    QPointer<QVariantAnimation> m_fade;
};

} // namespace mirvanto
