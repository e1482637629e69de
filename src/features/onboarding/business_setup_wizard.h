#pragma once

#include <QWidget>

namespace mirvanto {

// The page of "/auth/business-setup", where a new business lands after sign-up: the business
// settings in setup mode (first section, home "/admin").
class BusinessSetupWizard : public QWidget
{
    Q_OBJECT
public:
    explicit BusinessSetupWizard(QWidget *parent = nullptr);

    static constexpr int kInitialSection = 0;
    static inline const QString kHomeRoute = QStringLiteral("/admin");
};

} // namespace mirvanto
