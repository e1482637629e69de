#pragma once

#include <QWidget>

namespace mirvanto {

class LandingScaffold;

// The public site's home page: one long page of bands from the hero to the footer, leading to
// the sign-in screen, the pricing page and the contact page. Fixed content only.
class LandingHomePage : public QWidget
{
    Q_OBJECT
public:
    // The hero's compact form below this width, and the footer's below this inner width.
    static constexpr int kCompactBelow = 760;

    explicit LandingHomePage(QWidget *parent = nullptr);
    LandingScaffold *scaffold() const { return m_scaffold; }

    bool heroIsCompact() const { return m_heroCompact; }
    bool footerIsCompact() const { return m_footerCompact; }
    // Whether the screenshot below the first screen has begun to be decoded: once the page is
    // scrolled near it or it is painted.
    bool screenshotDecodingStarted() const;
    // The footer's inner width at a window width.
    static int footerInnerWidth(int windowWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidth(int width);

    LandingScaffold *m_scaffold = nullptr;
    QWidget *m_heroWide = nullptr;
    QWidget *m_heroCompact_ = nullptr;
    QWidget *m_footerWide = nullptr;
    QWidget *m_footerCompactForm = nullptr;
    QWidget *m_screenshot = nullptr;
    bool m_heroCompact = false;
    bool m_footerCompact = false;
};

// The ledger grid behind the hero: faint lines every 54 px over its background, and a wash.
class LandingLedgerGrid : public QWidget
{
public:
    explicit LandingLedgerGrid(bool compact, QWidget *parent = nullptr);
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // The positions of the lines across a length: 0, 54, 108, ... below `length`.
    static QList<int> linePositions(int length);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_compact;
};

} // namespace mirvanto
