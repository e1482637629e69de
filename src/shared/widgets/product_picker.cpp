/*
 * Forwards product picking, barcode lookup and product registration to functions installed at run
 * time. The three hooks are process-wide, and the setters replace them without a lock. Each entry
 * point returns none if its hook is empty; otherwise it copies the hook, starts its task and
 * awaits the answer.
 */
#include "shared/widgets/product_picker.h"

#include <algorithm>

namespace mirvanto {

namespace {

// Built on first call, so a setter works even during static initialisation elsewhere.
ProductPickerHooks::Dialog &dialogHook()
{
    static ProductPickerHooks::Dialog hook;
    return hook;
}

ProductPickerHooks::Lookup &lookupHook()
{
    static ProductPickerHooks::Lookup hook;
    return hook;
}

ProductPickerHooks::Register &registerHook()
{
    static ProductPickerHooks::Register hook;
    return hook;
}

} // namespace

bool looksLikeProductLookupCode(const QString &text)
{
    // Checked by hand: a scan asks this several times, and a pattern's match costs far more.
    const QString code = text.trimmed();
    // Only ASCII letters pass, and blanks inside the text fail: " AB-1 " trims to 4 characters and
    // is accepted, "AB 12" is not.
    return code.size() >= 4 && std::all_of(code.cbegin(), code.cend(), [](QChar c) {
               return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                      (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-';
           });
}

void ProductPickerHooks::setDialog(Dialog dialog)
{
    dialogHook() = std::move(dialog);
}

void ProductPickerHooks::setBarcodeLookup(Lookup lookup)
{
    lookupHook() = std::move(lookup);
}

void ProductPickerHooks::setRegisterDialog(Register dialog)
{
    registerHook() = std::move(dialog);
}

bool ProductPickerHooks::isWired()
{
    // The register hook is not counted, so this can be true while showRegisterProduct still
    // returns none.
    return dialogHook() && lookupHook();
}

QCoro::Task<std::optional<QJsonObject>> showPickProductDialog(QWidget *context,
                                                              PickItemsOptions options)
{
    if (!dialogHook()) co_return std::nullopt;
    // A copy: the hook may be replaced while the dialog is open.
    const ProductPickerHooks::Dialog dialog = dialogHook();
    QCoro::Task<std::optional<QJsonObject>> picking = dialog(context, std::move(options));
    co_return co_await std::move(picking);
}

QCoro::Task<std::optional<QJsonObject>> lookupProductForBarcodeScan(BarcodeLookup lookup)
{
    // The check trims its own copy; the hook receives the code as given, outer blanks included.
    if (!lookupHook() || !looksLikeProductLookupCode(lookup.code)) co_return std::nullopt;
    // The copy lives in this coroutine's frame, so a lambda's captures outlast the suspended
    // search even if the hook is replaced.
    const ProductPickerHooks::Lookup find = lookupHook();
    QCoro::Task<std::optional<QJsonObject>> finding = find(std::move(lookup));
    co_return co_await std::move(finding);
}

QCoro::Task<std::optional<QJsonObject>> showRegisterProduct(QWidget *context, bool showCost,
                                                            std::optional<QString> lookupCode,
                                                            std::optional<QString> initialName)
{
    if (!registerHook()) co_return std::nullopt;
    const ProductPickerHooks::Register dialog = registerHook();
    QCoro::Task<std::optional<QJsonObject>> showing =
        dialog(context, showCost, std::move(lookupCode), std::move(initialName));
    co_return co_await std::move(showing);
}

} // namespace mirvanto
