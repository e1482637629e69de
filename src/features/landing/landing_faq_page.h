#pragma once

#include <QWidget>

namespace mirvanto {

class LandingScaffold;

// The public site's list of frequently asked questions; each card opens on its own.
class LandingFaqPage : public QWidget
{
    Q_OBJECT
public:
    explicit LandingFaqPage(QWidget *parent = nullptr);
    LandingScaffold *scaffold() const { return m_scaffold; }
    // 0 compact (below 700 px), 1 medium (below 1100 px), 2 wide.
    int sizeClass() const { return m_class; }
    // The content's greatest width in a size class (0: none).
    static int maxContentWidth(int sizeClass);
    static int sizeClassOf(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();

    LandingScaffold *m_scaffold = nullptr;
    QWidget *m_holder = nullptr;
    int m_class = -1;
    QList<bool> m_open;
};

} // namespace mirvanto
