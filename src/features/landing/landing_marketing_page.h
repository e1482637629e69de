#pragma once

#include "features/landing/landing_router.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace mirvanto {

class LandingScaffold;

struct LandingMarketingCardData
{
    QString icon;
    QString title;
    QString description;
};

// The content of one marketing page.
struct LandingMarketingSpec
{
    int navIndex = 1;
    QString label;
    QString headline;
    QString intro;
    QString icon;
    QList<LandingMarketingCardData> cards;
    QString detailHeadline;
    QString detailBody;
    QStringList checklist;

    // The record of features, solutions, industries, security, partners or blog.
    static const LandingMarketingSpec &of(LandingPage page);
};

// One page layout for the six marketing pages: hero, card grid, detail and call to action.
class LandingMarketingPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 760;
    static constexpr int kGridMinTile = 280;

    explicit LandingMarketingPage(const LandingMarketingSpec &spec, QWidget *parent = nullptr);
    LandingScaffold *scaffold() const { return m_scaffold; }
    const LandingMarketingSpec &spec() const { return m_spec; }

    bool heroIsCompact() const { return m_heroCompact; }
    bool detailIsStacked() const { return m_detailStacked; }
    bool ctaIsColumn() const { return m_ctaColumn; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidth(int width);

    LandingMarketingSpec m_spec;
    LandingScaffold *m_scaffold = nullptr;
    QWidget *m_heroForms[2] = {nullptr, nullptr};
    QWidget *m_detailForms[2] = {nullptr, nullptr};
    QWidget *m_ctaForms[2] = {nullptr, nullptr};
    bool m_heroCompact = false;
    bool m_detailStacked = false;
    bool m_ctaColumn = false;
};

} // namespace mirvanto
