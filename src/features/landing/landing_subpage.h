#pragma once

#include <QString>
#include <QWidget>

class QResizeEvent;
class QVBoxLayout;

namespace mirvanto {

class LandingScaffold;

// A page of the public site in the scaffold (`menuIndex` its entry in the menu), built again,
// whole, whenever its width crosses into another size class.
class LandingSubpage : public QWidget
{
    Q_OBJECT
public:
    LandingScaffold *scaffold() const { return m_scaffold; }
    // 0 compact (below 700 px), 1 medium (below 1100 px), 2 wide.
    int sizeClass() const { return m_class; }
    static int sizeClassOf(int width);

protected:
    LandingSubpage(const QString &objectName, int menuIndex, QWidget *parent);
    // The first build; call it last in the page's constructor.
    void start();
    virtual void build() = 0;
    // Empties the holder and gives a new column for the page's content, with the margins of
    // the size class.
    QVBoxLayout *newList();
    // The content of `list` in the holder, scrolling and centred at most `maxWidth` wide (0: the
    // whole width).
    void showList(QWidget *list, int maxWidth);
    // The content's greatest width in the size class now: none when compact, 980 when medium,
    // `wide` when wide.
    int contentWidth(int wide) const;
    void resizeEvent(QResizeEvent *event) override;

    QWidget *m_holder = nullptr;

private:
    LandingScaffold *m_scaffold = nullptr;
    int m_class = -1;
};

} // namespace mirvanto
