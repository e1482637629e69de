/*
 * Shows one fixed asset in a dialog and, once it closes, starts the follow-up the user chose.
 * openAssetDetails first fetches the asset's documents, then builds the dialog from top to bottom:
 * picture and name, money figures, titled sections of label and value lines, the document list and
 * the event history. The document list is the live part: load, upload and delete coroutines change
 * one shared DocumentsState and call a rebuild function that draws the list anew from it. Page and
 * dialog can vanish while a request runs, so the coroutines hold guarded pointers and test them
 * before they touch widgets.
 */
#include "core/network/error_message.h"
#include "core/utils/lenient.h"
#include "features/admin/fixed_assets/fixed_assets_format.h"
#include "features/admin/fixed_assets/fixed_assets_page.h"
#include "features/admin/fixed_assets/fixed_assets_ui.h"
#include "platform/dialogs.h"
#include "shared/ui/tillora_flow_layout.h"
#include "shared/ui/tillora_icon_button.h"
#include "shared/ui/tillora_label.h"

#include <QBoxLayout>
#include <QJsonArray>
#include <QResizeEvent>

namespace mirvanto {

namespace fa = fixed_assets;
namespace ui = fixed_assets_ui;

namespace {

// Builds one label and value row without a parent; the row gets its parent when detailSection adds
// it to a column, so a row that is never added would have no owner. The label is also kept as a
// property, because all these rows share one object name and could not be told apart by it.
QWidget *detailLine(const QString &name, const QString &value)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("faDetailLine"));
    row->setProperty("detailLabel", name);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(12, 4, 12, 4);
    h->setSpacing(8);
    auto *l = ui::label(name, 12, 400, ui::muted, row);
    l->setFixedWidth(180);
    h->addWidget(l);
    // Trimming serves only the test for blankness: a value of two spaces shows "-", while " A1 "
    // is shown with its spaces as given.
    auto *v = ui::label(value.trimmed().isEmpty() ? QStringLiteral("-") : value, 14, 400, {}, row);
    v->setObjectName(QStringLiteral("faDetailValue"));
    v->setWordWrap(true);
    h->addWidget(v, 1);
    return row;
}

// Stacks the given widgets under a title and a divider, in list order, and takes ownership of them
// through the layout. The action is optional and sits at the right of the title, pushed there by
// the title's stretch; null leaves the title alone in its row.
QFrame *detailSection(const QString &title, const QList<QWidget *> &children,
                      QWidget *action = nullptr)
{
    auto *frame = ui::box(QStringLiteral("faDetailSection"), 8);
    frame->setProperty("sectionTitle", title);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(2);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(12, 0, 12, 4);
    head->addWidget(ui::label(title, 14, 700, {}, frame), 1);
    if (action) head->addWidget(action);
    column->addLayout(head);
    QWidget *line = module_kit::divider(frame);
    column->addWidget(line);
    for (QWidget *child : children)
        column->addWidget(child);
    return frame;
}

// For a field whose text cannot be had, fa::textOr is handed the same dash that detailLine puts in
// place of a blank value, so both ways of being empty look alike in a section.
QString orDash(const QJsonObject &row, const char *key)
{
    return fa::textOr(row, key, QStringLiteral("-"));
}

// The picture beside the text from 620 px, else above it.
class Hero : public QWidget
{
public:
    // Builds both parts once; resizeEvent later changes only the direction of m_box and the limits
    // of the picture, so the widgets are kept when the layout flips.
    Hero(const QJsonObject &asset)
    {
        setObjectName(QStringLiteral("assetDetailsHero"));
        m_box = new QBoxLayout(QBoxLayout::LeftToRight, this);
        m_box->setContentsMargins(0, 0, 0, 0);
        m_box->setSpacing(14);
        const QString name = fa::text(asset, "name");
        // An asset without an image URL passes an empty string here, and the preview is still
        // made, so m_picture is set by the time the first resize event uses it.
        m_picture = new ui::AssetImagePreview(name, {}, fa::imageUrl(asset).value_or(QString()),
                                              true, this);
        m_picture->setFixedSize(260, 178);
        m_box->addWidget(m_picture);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(6);
        // The name and the place take two lines each at most, the second cut with an ellipsis.
        auto *title = new TilloraLabel(
            name, TilloraTextStyle{}.withSize(16).withWeight(700),
            [] { return module_kit::text(); }, this);
        title->setObjectName(QStringLiteral("assetDetailsName"));
        title->setWordWrap(true);
        title->setMaxLines(2);
        // With the Ignored policy the label's own preferred width does not count, so a long name
        // cannot force the dialog wider; it takes the width it gets and wraps there.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(title);
        // Only the parts that have text are joined, so no stray separators appear: category
        // "Vehicles" and branch "Main" without a location give "Vehicles / Main".
        QStringList where;
        for (const char *key : {"category_name", "branch_name", "location"}) {
            const QString t = fa::text(asset, key);
            if (!t.isEmpty()) where << t;
        }
        auto *line = new TilloraLabel(
            where.join(QStringLiteral(" / ")), TilloraTextStyle{}.withSize(12).withWeight(400),
            [] { return module_kit::muted(); }, this);
        line->setObjectName(QStringLiteral("assetDetailsPlace"));
        line->setWordWrap(true);
        line->setMaxLines(2);
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(line);
        auto *pill = ui::statusPill(lenient::toString(asset.value(QStringLiteral("status"))));
        texts->addWidget(pill, 0, Qt::AlignLeft);
        texts->addStretch(1);
        // The pill was made without a parent. Nesting its layout into m_box, which already belongs
        // to this widget, is what makes the hero its parent.
        m_box->addLayout(texts, 1);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The width comes from the event, and the limit is inclusive: 620 puts the picture at the
        // left, 619 puts it on top.
        const bool wide = event->size().width() >= 620;
        m_box->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        if (wide) {
            m_picture->setFixedSize(260, 178);
        } else {
            // setFixedHeight leaves the width limits alone, and the wide form has set both of them
            // to 260. They must be released here, or the picture would stay 260 wide instead of
            // filling the row above the text.
            m_picture->setFixedHeight(210);
            m_picture->setMinimumWidth(0);
            m_picture->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }

private:
    QBoxLayout *m_box = nullptr;
    ui::AssetImagePreview *m_picture = nullptr;
};

// The document list as last known, held by shared pointer in the page's coroutine and in the
// callbacks, so that a request still running when the dialog closes has something valid to write
// to.
struct DocumentsState
{
    QList<QJsonObject> rows;
    // While this is set, the rebuild shows the failure row in place of the list, whatever rows
    // holds. A successful reload clears it.
    std::optional<QString> error;
};

} // namespace

// The asset is taken by value because the coroutine uses it after several suspensions, when an
// object of the caller might be gone. The dialog works on this copy, and the follow-up at the end
// receives the same copy.
QCoro::Task<> FixedAssetsPage::openAssetDetails(QJsonObject asset)
{
    QPointer<FixedAssetsPage> self(this);
    const qint64 id = fa::asInt(asset.value(QStringLiteral("id")));
    auto docs = std::make_shared<DocumentsState>();
    // The fetch runs before the dialog exists, so the dialog opens only once the reply is in. A
    // failure does not stop it: the text is stored in the state, and the documents section shows
    // it with a retry button.
    try {
        QCoro::Task<QList<QJsonObject>> fetching = m_api.documents(id);
        docs->rows = co_await std::move(fetching);
    } catch (...) {
        docs->error =
            tilloraErrorMessage(std::current_exception(), failureOwnText(std::current_exception()));
    }
    // The page may have been destroyed during the wait, and from here on its members and the page
    // as dialog parent are used, so this test has to come first.
    if (!self) co_return;

    const QString status = lenient::toString(asset.value(QStringLiteral("status")));
    auto *dialog = new ui::FormDialog(this, QStringLiteral("assetDetailsDialog"),
                                      fa::text(asset, "asset_number"), 860, ui::statusIcon(status),
                                      ui::statusPill(status));
    dialog->setSubtitle(fa::text(asset, "name"));
    QVBoxLayout *body = dialog->body();
    body->setSpacing(12);
    body->addWidget(new Hero(asset));

    auto *values = new QWidget;
    auto *valuesFlow = new TilloraFlowLayout(values, 8);
    valuesFlow->addWidget(ui::miniValue(QStringLiteral("Acquisition Cost"),
                                        money(asset.value(QStringLiteral("acquisition_cost")))));
    valuesFlow->addWidget(
        ui::miniValue(QStringLiteral("Accumulated Depreciation"),
                      money(asset.value(QStringLiteral("accumulated_depreciation")))));
    valuesFlow->addWidget(ui::miniValue(QStringLiteral("Net Book Value"),
                                        money(asset.value(QStringLiteral("carrying_amount"))),
                                        true));
    body->addWidget(values);

    // The original cost is shown in its own currency, with the base currency standing in when none
    // is stored. A cost of 1200 in USD reads "USD 1200".
    QString currency = fa::text(asset, "original_currency");
    if (currency.isEmpty()) currency = m_baseCurrency;
    // A missing or null purchase means the asset was registered by hand. Otherwise the purchase
    // number is shown, such as "Purchase PO-7", and the text form of the purchase value itself
    // when there is no number.
    const QJsonValue purchase = asset.value(QStringLiteral("purchase"));
    QString source = QStringLiteral("Manual registration");
    if (!purchase.isUndefined() && !purchase.isNull()) {
        QString number = fa::text(asset, "purchase_number");
        if (number.isEmpty()) number = lenient::textForm(purchase);
        source = QStringLiteral("Purchase ") + number;
    }
    body->addWidget(detailSection(
        QStringLiteral("Registration"),
        {detailLine(QStringLiteral("Category"), orDash(asset, "category_name")),
         detailLine(QStringLiteral("Acquisition date"), orDash(asset, "acquisition_date")),
         detailLine(QStringLiteral("Available for use"), orDash(asset, "available_for_use_date")),
         detailLine(QStringLiteral("Original cost"),
                    currency + QStringLiteral(" ") +
                        fa::textOr(asset, "original_cost", QStringLiteral("0"))),
         detailLine(QStringLiteral("Source"), source)}));
    body->addWidget(detailSection(
        QStringLiteral("Assignment and Identification"),
        {detailLine(QStringLiteral("Branch"), orDash(asset, "branch_name")),
         detailLine(QStringLiteral("Location"), orDash(asset, "location")),
         detailLine(QStringLiteral("Custodian"),
                    fa::textOr(asset, "custodian_name", QStringLiteral("Not assigned"))),
         detailLine(QStringLiteral("Serial number"), orDash(asset, "serial_number")),
         detailLine(QStringLiteral("Barcode / tag"), orDash(asset, "barcode")),
         detailLine(QStringLiteral("Condition"),
                    fa::titleCase(fa::textOr(asset, "condition", QStringLiteral("GOOD"))))}));
    body->addWidget(detailSection(
        QStringLiteral("Depreciation"),
        {detailLine(QStringLiteral("Method"),
                    fa::titleCase(fa::textOr(asset, "depreciation_method", QStringLiteral("-")))),
         detailLine(QStringLiteral("Useful life"),
                    QString::number(fa::asInt(asset.value(QStringLiteral("useful_life_months")))) +
                        QStringLiteral(" months")),
         detailLine(QStringLiteral("Residual value"),
                    money(asset.value(QStringLiteral("residual_value")))),
         detailLine(QStringLiteral("Accumulated impairment"),
                    money(asset.value(QStringLiteral("accumulated_impairment"))))}));

    // Documents: the dialog's own list, changed by uploads and deletions.
    const bool manage = m_access.canManage();
    // The holder is added to the dialog once, while its content is emptied and refilled at each
    // rebuild. The callbacks therefore need just this one column and can use the holder's life as
    // the sign that the list is still there.
    auto *docsHolder = new QWidget;
    auto *docsColumn = new QVBoxLayout(docsHolder);
    docsColumn->setContentsMargins(0, 0, 0, 0);
    docsColumn->setSpacing(0);
    // The two functions need each other: the list draws a retry button that loads, and loading
    // redraws the list. Both are created empty and captured by pointer, so each sees the body
    // assigned to the other later on.
    auto rebuildDocs = std::make_shared<std::function<void()>>();
    auto loadDocs = std::make_shared<std::function<void()>>();
    *rebuildDocs = [=] {
        // Taking an item out of a layout does not delete its widget, so both are disposed of here.
        // The widget goes by deleteLater, since a rebuild may be running on behalf of a button
        // within the very row being removed.
        while (QLayoutItem *item = docsColumn->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        if (docs->error) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("assetDocumentsFailed"));
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(12, 6, 12, 6);
            auto *text = ui::label(QStringLiteral("Unable to load documents: ") + *docs->error, 13,
                                   400, fa::kRed, row);
            text->setObjectName(QStringLiteral("assetDocumentsError"));
            text->setWordWrap(true);
            h->addWidget(text, 1);
            // loadDocs has no body yet when this lambda type is written down, but it is looked up
            // through the pointer at the moment of the press, after the assignment below.
            auto *retry = new TilloraButton(
                QStringLiteral("Retry"), [loadDocs] { (*loadDocs)(); },
                TilloraButtonVariant::outline, QStringLiteral("refresh"), row);
            retry->setObjectName(QStringLiteral("assetDocumentsRetry"));
            retry->setButtonHeight(34);
            h->addWidget(retry);
            docsColumn->addWidget(row);
            return;
        }
        // Reached only when no error is set, so an empty list here really means a successful
        // answer without documents, or that the last one was deleted.
        if (docs->rows.isEmpty()) {
            auto *empty = ui::label(QStringLiteral("No documents uploaded."), 13, 400, ui::muted);
            empty->setObjectName(QStringLiteral("assetDocumentsEmpty"));
            empty->setContentsMargins(12, 8, 12, 8);
            docsColumn->addWidget(empty);
            return;
        }
        for (const QJsonObject &doc : docs->rows) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("assetDocumentRow"));
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(12, 4, 12, 4);
            h->setSpacing(10);
            h->addWidget(ui::glyph(QStringLiteral("description"), ui::iconColor(), 20, row));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            auto *title =
                ui::label(fa::textOr(doc, "title", QStringLiteral("Document")), 13, 600, {}, row);
            title->setObjectName(QStringLiteral("assetDocumentTitle"));
            texts->addWidget(title);
            texts->addWidget(ui::label(lenient::toString(doc.value(QStringLiteral("uploaded_at"))),
                                       12, 400, ui::muted, row));
            h->addLayout(texts, 1);
            if (manage) {
                // The id is copied out of the row because doc refers to an element of the list,
                // which can change long before the button is pressed.
                const qint64 docId = fa::asInt(doc.value(QStringLiteral("id")));
                auto *remove = new TilloraIconButton(QStringLiteral("delete"),
                                                     QStringLiteral("Delete document"), row);
                remove->setObjectName(QStringLiteral("assetDocumentDelete"));
                QPointer<TilloraIconButton> button(remove);
                remove->setOnPressed([=] {
                    // Disabling the button at once keeps a second press from sending the same
                    // deletion again while the first is under way.
                    if (button) button->setEnabled(false);
                    // The coroutine lambda captures nothing and takes its values as parameters.
                    // Parameters are copied into the coroutine's frame, whereas captures would
                    // live in this temporary lambda object and be gone after the first suspension.
                    [](QPointer<FixedAssetsPage> self, qint64 docId,
                       std::shared_ptr<DocumentsState> docs,
                       std::shared_ptr<std::function<void()>> rebuild,
                       QPointer<TilloraIconButton> button,
                       QPointer<QWidget> holder) -> QCoro::Task<> {
                        try {
                            QCoro::Task<> removing = self->m_api.deleteDocument(docId);
                            co_await std::move(removing);
                        } catch (...) {
                            if (self)
                                self->message(failureText(QStringLiteral("Unable to delete asset "
                                                                         "document: "),
                                                          std::current_exception()),
                                              TilloraMessageType::error);
                            // A failed deletion leaves the row in place, so its button is made
                            // usable again for another try. The pointer is tested because a
                            // rebuild in the meantime may have replaced the row.
                            if (button) button->setEnabled(true);
                            co_return;
                        }
                        // The row is looked up by id and not by a remembered position, since an
                        // upload that finished meanwhile puts a new row in front and shifts the
                        // others.
                        docs->rows.erase(std::remove_if(docs->rows.begin(), docs->rows.end(),
                                                        [docId](const QJsonObject &d) {
                                                            return fa::asInt(d.value(QStringLiteral(
                                                                       "id"))) == docId;
                                                        }),
                                         docs->rows.end());
                        // The rebuild function holds a plain pointer to the holder's column, so it
                        // may be called only while the holder lives. The shared rows are updated
                        // either way.
                        if (holder) (*rebuild)();
                    }(self, docId, docs, rebuildDocs, button, docsHolder);
                });
                h->addWidget(remove);
            }
            docsColumn->addWidget(row);
        }
    };
    QPointer<QWidget> docsGuard(docsHolder);
    *loadDocs = [=] {
        [](QPointer<FixedAssetsPage> self, qint64 id, std::shared_ptr<DocumentsState> docs,
           std::shared_ptr<std::function<void()>> rebuild,
           QPointer<QWidget> holder) -> QCoro::Task<> {
            try {
                QCoro::Task<QList<QJsonObject>> fetching = self->m_api.documents(id);
                QList<QJsonObject> rows = co_await std::move(fetching);
                // Rows are replaced only after the whole answer has arrived, and the error is
                // cleared together with them, so the next rebuild leaves the failure row. If the
                // fetch throws, the old rows stay and the error is set.
                docs->rows = std::move(rows);
                docs->error.reset();
            } catch (...) {
                docs->error = tilloraErrorMessage(std::current_exception(),
                                                  failureOwnText(std::current_exception()));
            }
            if (self && holder) (*rebuild)();
        }(self, id, docs, rebuildDocs, docsGuard);
    };
    (*rebuildDocs)();
    // Stays null for a user who may not manage assets, and detailSection then draws the title
    // without a button.
    TilloraButton *upload = nullptr;
    if (manage) {
        // The button is created without a handler because the handler has to capture a guarded
        // pointer to the button itself.
        upload = new TilloraButton(QStringLiteral("Upload"), {}, TilloraButtonVariant::outline,
                                   QStringLiteral("upload"));
        upload->setObjectName(QStringLiteral("assetDocumentUpload"));
        upload->setButtonHeight(36);
        QPointer<TilloraButton> uploadButton(upload);
        QPointer<ui::FormDialog> d(dialog);
        upload->setOnPressed([=] {
            [](QPointer<FixedAssetsPage> self, QPointer<ui::FormDialog> d, qint64 id,
               std::shared_ptr<DocumentsState> docs, std::shared_ptr<std::function<void()>> rebuild,
               QPointer<TilloraButton> button) -> QCoro::Task<> {
                QCoro::Task<std::optional<PickedFile>> picking = pickFile(d, false);
                const std::optional<PickedFile> file = co_await std::move(picking);
                // No file means that the user cancelled the picker, which ends quietly; so does a
                // page or dialog that went away while the picker was open.
                if (!self || !d || !file) co_return;
                // Empty content is reported as unreadable and not sent, so a file of zero bytes
                // cannot be uploaded here.
                if (file->bytes.isEmpty()) {
                    self->message(QStringLiteral("The selected file could not be read."),
                                  TilloraMessageType::error);
                    co_return;
                }
                if (button) button->setLoading(true);
                try {
                    QCoro::Task<QJsonObject> sending =
                        self->m_api.uploadDocument(id, file->bytes, file->name, file->name);
                    QJsonObject doc = co_await std::move(sending);
                    if (!self) co_return;
                    if (button) button->setLoading(false);
                    // The upload has succeeded even if the dialog was closed meanwhile. Only the
                    // list update depends on the dialog; the success message belongs to the page
                    // and is shown in both cases. The new document goes to the top without a
                    // reload.
                    if (d) {
                        docs->rows.prepend(doc);
                        (*rebuild)();
                    }
                    self->message(QStringLiteral("Asset document uploaded."),
                                  TilloraMessageType::success);
                } catch (...) {
                    if (button) button->setLoading(false);
                    if (self)
                        self->message(failureText(QStringLiteral("Unable to upload asset "
                                                                 "document: "),
                                                  std::current_exception()),
                                      TilloraMessageType::error);
                }
            }(self, d, id, docs, rebuildDocs, uploadButton);
        });
    }
    body->addWidget(detailSection(QStringLiteral("Documents"), {docsHolder}, upload));

    const QJsonValue eventsValue = asset.value(QStringLiteral("events"));
    // Anything but an array counts as no events, and without events the whole history section is
    // left out instead of being shown empty.
    const QList<QJsonObject> events =
        eventsValue.isArray() ? lenient::objectsOf(eventsValue.toArray()) : QList<QJsonObject>();
    if (!events.isEmpty()) {
        QList<QWidget *> lines;
        for (const QJsonObject &event : events) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("assetEventRow"));
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(12, 4, 12, 4);
            h->setSpacing(10);
            h->addWidget(ui::glyph(QStringLiteral("history"), ui::iconColor(), 18, row));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            texts->addWidget(ui::label(
                fa::titleCase(lenient::toString(event.value(QStringLiteral("event_type")))), 13,
                600, {}, row));
            QString when = lenient::toString(event.value(QStringLiteral("effective_date")));
            const QString note = fa::text(event, "note");
            // Date and note share one line: "2024-05-01" with the note "Moved" reads "2024-05-01 •
            // Moved"; without a note the date stands alone.
            if (!note.isEmpty()) when += QStringLiteral(" • ") + note;
            auto *sub = ui::label(when, 12, 400, ui::muted, row);
            sub->setObjectName(QStringLiteral("assetEventSubtitle"));
            texts->addWidget(sub);
            h->addLayout(texts, 1);
            // A zero amount gets no label, so events that carry no money show only their type,
            // date and note.
            const Decimal amount = fa::number(event.value(QStringLiteral("amount")));
            if (!amount.isZero()) {
                auto *a = ui::label(money(amount), 13, 600, ui::primary, row);
                a->setObjectName(QStringLiteral("assetEventAmount"));
                h->addWidget(a);
            }
            lines.push_back(row);
        }
        body->addWidget(detailSection(QStringLiteral("Lifecycle History"), lines));
    }
    body->addStretch(1);

    dialog->addAction(QStringLiteral("assetDetailsClose"), QStringLiteral("Close"),
                      TilloraButtonVariant::ghost, {}, [dialog] { dialog->reject(); });
    // The words given to closeWith are compared again after the dialog has closed; a new action
    // needs its word in both places.
    if (manage)
        dialog->addAction(QStringLiteral("assetDetailsEdit"), QStringLiteral("Edit"),
                          TilloraButtonVariant::outline, QStringLiteral("edit"),
                          [dialog] { dialog->closeWith(QStringLiteral("edit")); });
    // Activation asks for two things at once, the right to manage and the exact status PENDING.
    // The further actions below hang on a separate right and are offered in any status.
    if (manage && status == QStringLiteral("PENDING"))
        dialog->addAction(QStringLiteral("assetDetailsActivate"), QStringLiteral("Activate"),
                          TilloraButtonVariant::primary, QStringLiteral("play_arrow"),
                          [dialog] { dialog->closeWith(QStringLiteral("activate")); });
    if (m_access.canLifecycle())
        dialog->addAction(QStringLiteral("assetDetailsMore"), QStringLiteral("More Actions"),
                          TilloraButtonVariant::primary, QStringLiteral("more_horiz"),
                          [dialog] { dialog->closeWith(QStringLiteral("more")); });

    QString choice;
    // The choice is copied while the callback is handed the dialog, so nothing after the wait has
    // to touch it. Capturing choice by reference works because this coroutine stays suspended,
    // with its variables alive, until the wait ends.
    QCoro::Task<int> closing = awaitDialog(dialog, [&choice](QDialog *d, int) {
        choice = static_cast<ui::FormDialog *>(d)->choice();
    });
    co_await std::move(closing);
    if (!self) co_return;
    // The next dialog starts only after this one has closed, so the two are not stacked. An empty
    // choice matches no branch and simply ends the coroutine.
    if (choice == QStringLiteral("edit")) {
        QCoro::Task<> next = openAssetForm(asset);
        co_await std::move(next);
    } else if (choice == QStringLiteral("activate")) {
        QCoro::Task<> next = activateAsset(asset);
        co_await std::move(next);
    } else if (choice == QStringLiteral("more")) {
        QCoro::Task<> next = openAssetActions(asset);
        co_await std::move(next);
    }
}

} // namespace mirvanto
