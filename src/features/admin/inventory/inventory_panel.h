#pragma once

#include <QMargins>
#include <QWidget>

namespace mirvanto {

// A bordered box of the inventory module: the content inside its inner margin on the inventory
// surface, a 1 px border in the inventory border colour and corners of 8.
class InventoryPanel : public QWidget
{
    Q_OBJECT
public:
    explicit InventoryPanel(QWidget *content = nullptr, QMargins margin = QMargins(16, 16, 16, 16),
                            QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    void setContent(QWidget *content);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_content = nullptr;
};

} // namespace mirvanto
