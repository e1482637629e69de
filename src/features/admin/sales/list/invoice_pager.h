#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QHBoxLayout;
class QBoxLayout;

namespace mirvanto {

class TilloraIconButton;
class TilloraButton;

// The pager under the invoices: "Showing a to b of n invoices", Previous, a window of at most
// five page numbers and Next. Hidden when there is one page.
class InvoicePager : public QWidget
{
    Q_OBJECT
public:
    explicit InvoicePager(std::function<void(int)> goToPage, QWidget *parent = nullptr);

    // The page numbers shown for a page of a count of pages.
    static QList<int> pageWindow(int page, int totalPages);

    void setState(int page, int totalPages, qsizetype first, qsizetype last, qsizetype count);
    QString summaryText() const;
    QList<int> shownPages() const { return m_shown; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void arrange();

    std::function<void(int)> m_goToPage;
    QLabel *m_text = nullptr;
    QWidget *m_buttons = nullptr;
    QHBoxLayout *m_buttonRow = nullptr;
    QBoxLayout *m_layout = nullptr;
    QList<int> m_shown;
    bool m_wide = true;
};

} // namespace mirvanto
