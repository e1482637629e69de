#pragma once

#include "features/admin/settings/models/company_profile.h"
#include "features/admin/settings/summary_card_parts.h"
#include "shared/ui/tillora_titled_dialog.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QBoxLayout;

namespace mirvanto {

class BusinessSettingsPage;

// A square holding the logo: picked bytes first, else the picture at the address; empty when
// neither decodes.
class BusinessLogoAvatar : public QWidget
{
    Q_OBJECT
public:
    BusinessLogoAvatar(std::optional<QString> url, QByteArray bytes, int size,
                       QWidget *parent = nullptr, bool round = false);
    bool hasImage() const { return !m_image.isNull(); }
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    int m_size;
    bool m_round;
};

// The ring gauge of the profile score, in the theme's primary colour.
class BusinessScoreRing : public settings_ui::ScoreRing
{
    Q_OBJECT
public:
    explicit BusinessScoreRing(int score, QWidget *parent = nullptr);
    static QString caption(int score);
    QSize sizeHint() const override { return QSize(132, 132); }

protected:
    QColor arcColour() const override;
    QColor trackColour() const override;
    QColor figureColour() const override;
};

// The profile summary: logo, name, location, headline, what is left and the score ring; one
// row from 760 px, one centred column below.
class BusinessSummaryCard : public QWidget
{
    Q_OBJECT
public:
    struct Values
    {
        QString name;
        QString location;
        std::optional<QString> logoUrl;
        QByteArray logoBytes;
        int score = 0;
        QString status;
        int missing = 0;
    };
    static Values valuesOf(const CompanyProfileValues &profile);
    static QString headline(int score);
    static QString remainingLine(int missing);

    explicit BusinessSummaryCard(const Values &values, QWidget *parent = nullptr);
    bool isWide() const { return m_wide; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build(bool wide);
    Values m_values;
    bool m_wide = true;
    bool m_built = false;
};

// The logo choice of the profile form: the image, its status line, "Choose" and, while a new
// image is picked, a clear button.
class ImageUploadTile : public QWidget
{
    Q_OBJECT
public:
    ImageUploadTile(const QString &title, std::optional<QString> url, QByteArray bytes,
                    std::optional<QString> fileName, const QString &icon,
                    std::function<void()> onChoose, std::function<void()> onClear,
                    QWidget *parent = nullptr);
    static QString statusLine(const std::optional<QString> &url,
                              const std::optional<QString> &fileName);
};

// "Edit Company Profile": the logo tile and the eleven fields over the page's profile values;
// "Save Changes" saves through the page. Object name "companyProfileDialog".
class CompanyProfileDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    explicit CompanyProfileDialog(BusinessSettingsPage *page);
    // Rebuilds the form from the page's values.
    void refresh();

private:
    QWidget *m_holder = nullptr;
    BusinessSettingsPage *m_page;
};

namespace company_profile {

// The "Company Profile" section body.
QWidget *section(BusinessSettingsPage *page, QWidget *parent);
// Picks a new logo into the page's values; "Image file could not be read." when it fails.
QCoro::Task<> pickLogo(BusinessSettingsPage *page, std::function<void()> refresh);
// Saves the page's profile: the fields as JSON first (cleared ones as null), then the picked
// logo alone. `refresh` redraws the open dialog.
QCoro::Task<> save(BusinessSettingsPage *page, std::function<void()> refresh);

} // namespace company_profile

} // namespace mirvanto
