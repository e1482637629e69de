#pragma once

#include <QWidget>

namespace mirvanto {

class LandingScaffold;

// The public site's pricing page: four plans, each leading to the contact page. Display only.
class LandingPricingPage : public QWidget
{
    Q_OBJECT
public:
    explicit LandingPricingPage(QWidget *parent = nullptr);
    LandingScaffold *scaffold() const { return m_scaffold; }
    // 0 compact (below 700 px), 1 medium (below 1100 px), 2 wide.
    int sizeClass() const { return m_class; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();

    LandingScaffold *m_scaffold = nullptr;
    QWidget *m_holder = nullptr;
    int m_class = -1;
};

} // namespace mirvanto
