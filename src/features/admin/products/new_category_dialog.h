#pragma once

#include "shared/ui/tillora_titled_dialog.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace mirvanto {

class TilloraButton;
class TilloraTextField;

// "New Category": one name field, "Cancel" and "Create". Create checks the name (at least two
// characters after trimming, else "Enter a valid name") and closes with it.
class NewCategoryDialog : public TilloraTitledDialog
{
    Q_OBJECT
public:
    explicit NewCategoryDialog(QWidget *context);

    TilloraTextField *nameField() const { return m_name; }
    // The trimmed name once Create accepted it.
    QString categoryName() const;
    // Validates and, when the name is good, accepts.
    void submit();

    // Opens the dialog over `context`; the trimmed name, or none when it was cancelled.
    static QCoro::Task<std::optional<QString>> ask(QWidget *context);

private:
    NewCategoryDialog(QWidget *context, TilloraTextField *field, TilloraButton *cancel,
                      TilloraButton *create);

    TilloraTextField *m_name = nullptr;
};

} // namespace mirvanto
