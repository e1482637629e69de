#include "support/fit_check.h"

#include "shared/ui/tillora_dialog_shell.h"
#include "support/appearance.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

namespace mirvanto::test {

QStringList
rowsPastViewport(const QListView *list,
                 const std::function<QRect(const QModelIndex &, const QRect &)> &rightEnd)
{
    const QAbstractItemModel *model = list->model();
    if (!model || model->rowCount() == 0) return {QStringLiteral("the list has no rows")};
    QStringList problems;
    const QRect viewport = list->viewport()->rect();
    if (list->horizontalScrollBar()->maximum() > 0)
        problems << QStringLiteral("the list scrolls sideways by %1 px")
                        .arg(list->horizontalScrollBar()->maximum());
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, list->modelColumn());
        const QRect rect = list->visualRect(index);
        if (rect.isEmpty() || !rect.intersects(viewport)) continue; // scrolled out of sight
        if (rect.left() < viewport.left() || rect.right() > viewport.right())
            problems << QStringLiteral("row %1 spans %2..%3 in a viewport of %4 px")
                            .arg(row)
                            .arg(rect.left())
                            .arg(rect.right())
                            .arg(viewport.width());
        if (!rightEnd) continue;
        const QRect end = rightEnd(index, rect);
        if (end.isEmpty() || end.right() > viewport.right() || end.left() < viewport.left())
            problems << QStringLiteral("row %1 draws its right end at %2..%3 in %4 px")
                            .arg(row)
                            .arg(end.left())
                            .arg(end.right())
                            .arg(viewport.width());
    }
    return problems;
}

QRect seenRect(const QWidget *widget, const QWidget *window)
{
    QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        r &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    return r & window->rect();
}

namespace {

constexpr int kSlack = 1; // a pixel of rounding either way

// Parts of a compound control (a combo box's line edit, a table's cell editors and its
// viewport's own widgets, a spin box's buttons): the control answers for them.
bool isInternal(const QWidget *widget, const QWidget *window)
{
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget()) {
        if (qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
            qobject_cast<const QTabBar *>(w) || qobject_cast<const QLineEdit *>(w) ||
            qobject_cast<const QCalendarWidget *>(w) || qobject_cast<const QTextEdit *>(w) ||
            qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QScrollBar *>(w))
            return true;
        // A table's cell widgets are its rows: the table scrolls to them.
        if (qobject_cast<const QAbstractItemView *>(w)) return true;
    }
    return qobject_cast<const QScrollBar *>(widget) != nullptr;
}

QString describe(const QWidget *widget)
{
    QString text = widgetText(widget).simplified();
    if (text.size() > 40) text = text.left(40) + QStringLiteral("...");
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) name += QLatin1Char('#') + widget->objectName();
    if (!text.isEmpty()) name += QStringLiteral(" \"") + text + QLatin1Char('"');
    return name;
}

// The scroll area whose viewport holds `widget` as its scrolled content, or nullptr.
const QAbstractScrollArea *scrolledBy(const QWidget *widget)
{
    const QWidget *viewport = widget->parentWidget();
    if (!viewport) return nullptr;
    auto *area = qobject_cast<const QAbstractScrollArea *>(viewport->parentWidget());
    return area && area->viewport() == viewport ? area : nullptr;
}

// Whether a person can scroll `area` up and down: by its own bar, or, with that bar off, by a
// bar the area lays over its content itself.
bool scrollsVertically(const QAbstractScrollArea *area)
{
    if (area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff) return true;
    const QScrollBar *inner = area->verticalScrollBar();
    if (inner->maximum() <= inner->minimum()) return false;
    const auto bars = area->findChildren<QScrollBar *>(Qt::FindDirectChildrenOnly);
    return std::any_of(bars.begin(), bars.end(), [&](const QScrollBar *bar) {
        return bar != inner && bar->orientation() == Qt::Vertical && bar->isVisibleTo(area) &&
               bar->maximum() == inner->maximum();
    });
}

// Outside its parent in a direction no scroll area reaches.
bool outsideParent(const QWidget *widget, const QWidget *window)
{
    const QWidget *parent = widget->parentWidget();
    const QRect r = widget->geometry();
    QRect room = parent->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack);
    if (const QAbstractScrollArea *area = scrolledBy(widget)) {
        // A page that has to be scrolled sideways to be read does not fit its window; a strip
        // (a row of chips or cards, a wide table's band) may scroll sideways: an area that
        // scrolls only sideways, or a view of less than half the window's height no lower than
        // its content.
        const bool sidewaysOnly = area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
        const bool page =
            !qobject_cast<const QAbstractItemView *>(area) && !sidewaysOnly &&
            (r.height() > parent->height() + kSlack || parent->height() > window->height() / 2);
        if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && !page) {
            room.setLeft(std::min(room.left(), r.left()));
            room.setRight(std::max(room.right(), r.right()));
        }
        if (scrollsVertically(area)) {
            room.setTop(std::min(room.top(), r.top()));
            room.setBottom(std::max(room.bottom(), r.bottom()));
        }
    }
    return !room.contains(r);
}

bool endsWithEllipsis(const QString &text)
{
    return text.endsWith(QChar(0x2026)) || text.endsWith(QStringLiteral("..."));
}

// A label whose text does not fit its box, with no ellipsis and no tooltip to read it whole.
bool labelCut(const QLabel *label)
{
    if (!label->toolTip().isEmpty() || !label->pixmap().isNull()) return false;
    const QString text = widgetText(label);
    if (text.trimmed().isEmpty() || endsWithEllipsis(text.trimmed())) return false;
    const QRect box = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                     -label->margin(), -label->margin());
    if (box.width() <= 0 || box.height() <= 0) return true;
    const QFontMetrics metrics(label->font());
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        return needed > label->height() + 2;
    }
    int widest = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int high = metrics.height() * int(lines.size());
    return widest > box.width() + 2 || high > box.height() + metrics.descent() + 2;
}

// A plain Qt button (the kit's buttons cut their own text with an ellipsis) whose text is cut.
bool buttonCut(const QAbstractButton *button)
{
    const QMetaObject *type = button->metaObject();
    if (type != &QPushButton::staticMetaObject && type != &QToolButton::staticMetaObject &&
        type != &QCheckBox::staticMetaObject && type != &QRadioButton::staticMetaObject)
        return false;
    if (button->text().trimmed().isEmpty() || !button->toolTip().isEmpty()) return false;
    return button->sizeHint().width() > button->width() + 2;
}

// A box drawn with a frame and padding, given less height than it needs: its text or its bottom
// border is cut.
bool boxSqueezed(const QWidget *widget)
{
    // The app's own field box (label, border, padding around a value) counts as well.
    if (!qobject_cast<const QLineEdit *>(widget) && !qobject_cast<const QComboBox *>(widget) &&
        !qobject_cast<const QAbstractSpinBox *>(widget) &&
        !widget->inherits("mirvanto::TilloraInputFrame"))
        return false;
    if (widget->maximumHeight() == widget->height() && widget->minimumHeight() == widget->height())
        return false; // a height chosen on purpose
    return widget->height() + 2 < widget->minimumSizeHint().height();
}

// How wide the style paints a heading's title given all the room it wants: its ink, in the font
// the heading is drawn in (a style sheet's own font for the sections included).
int paintedWidth(const QHeaderView *header, QStyleOptionHeader option)
{
    const QVariant font = header->model()->headerData(option.section, Qt::Horizontal, Qt::FontRole);
    const QFont painted = font.isValid() ? font.value<QFont>() : header->font();
    option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.rect = QRect(0, 0, 2 * QFontMetrics(painted).horizontalAdvance(option.text) + 200,
                        std::max(header->height(), 24));
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(painted);
    header->style()->drawControl(QStyle::CE_HeaderLabel, &option, &painter, header);
    painter.end();
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    return right >= left ? right - left + 1 : 0;
}

// The titles of a table's columns that their headings cut (with or without an ellipsis: a
// column without its whole name is not read), unless a tooltip gives them whole. A heading
// scrolled out of view counts: the table scrolls to it.
QStringList headingsCut(const QHeaderView *header)
{
    QStringList cut;
    const QAbstractItemModel *model = header->model();
    if (!model || header->orientation() != Qt::Horizontal) return cut;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i) || header->sectionSize(i) <= 0) continue;
        const QString title = model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        if (title.trimmed().isEmpty() ||
            !model->headerData(i, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty())
            continue;
        // Where the style draws the title in a section this wide (its margins, padding and sort
        // mark taken off), against the title's width in the heading's font.
        QStyleOptionHeader option;
        option.initFrom(header);
        option.orientation = Qt::Horizontal;
        option.section = i;
        option.rect = QRect(0, 0, header->sectionSize(i), header->height());
        option.text = title;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == i)
            option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder
                                       ? QStyleOptionHeader::SortDown
                                       : QStyleOptionHeader::SortUp;
        const QRect label =
            header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        const int needed = paintedWidth(header, option);
        // A title a few pixels past its label's box is still drawn whole, in the padding. A
        // style sheet's font for the sections can differ from the one either measure takes, so
        // a heading is cut only when the section is also narrower than the size it asks for.
        if (needed > label.width() + 3 && header->sectionSizeHint(i) > header->sectionSize(i) + 2)
            cut << QStringLiteral("\"%1\" (%2 px for a title of %3)")
                       .arg(title)
                       .arg(label.width())
                       .arg(needed);
    }
    return cut;
}

// What a person reads or presses: covered by another widget, it is lost.
bool isContent(const QWidget *widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return !widgetText(label).trimmed().isEmpty();
    return qobject_cast<const QAbstractButton *>(widget) ||
           qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget) ||
           qobject_cast<const QAbstractSpinBox *>(widget) ||
           qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget) ||
           qobject_cast<const QAbstractItemView *>(widget);
}

// Whether `upper` is painted over `lower`: the later sibling of their nearest common
// ancestor's children is on top.
bool paintedAbove(const QWidget *upper, const QWidget *lower)
{
    QList<const QWidget *> chain;
    for (const QWidget *w = lower; w; w = w->parentWidget())
        chain.prepend(w);
    const QWidget *a = upper;
    const QWidget *below = nullptr;
    while (a) {
        const qsizetype at = chain.indexOf(a->parentWidget());
        if (at >= 0 && at + 1 < chain.size()) {
            below = chain.at(at + 1);
            break;
        }
        a = a->parentWidget();
    }
    if (!a || !below) return false;
    const QObjectList &siblings = a->parentWidget()->children();
    return siblings.indexOf(a) > siblings.indexOf(below);
}

// The scroll areas whose views show `widget` (scrolled with their content), nearest first.
QList<const QAbstractScrollArea *> scrollAreasOf(const QWidget *widget, const QWidget *window)
{
    QList<const QAbstractScrollArea *> areas;
    for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(w->parentWidget());
            area && area->viewport() == w && !qobject_cast<const QAbstractItemView *>(area))
            areas << area;
    return areas;
}

// Where a one-line plain label draws its text, in the window's coordinates; any other widget:
// all of what is seen of it.
QRect contentRect(const QWidget *widget, const QWidget *window)
{
    const QRect seen = seenRect(widget, window);
    const auto *label = qobject_cast<const QLabel *>(widget);
    if (!label || label->wordWrap() || !label->pixmap().isNull() ||
        label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
        return seen;
    const QString text = label->text();
    if (text.contains(QLatin1Char('\n'))) return seen;
    const QFontMetrics metrics(label->font());
    const QRect box = label->contentsRect();
    const QRect drawn =
        QStyle::alignedRect(label->layoutDirection(),
                            QStyle::visualAlignment(label->layoutDirection(), label->alignment()),
                            QSize(std::min(metrics.horizontalAdvance(text), box.width()),
                                  std::min(metrics.height(), box.height())),
                            box);
    return QRect(label->mapTo(window, drawn.topLeft()), drawn.size()) & seen;
}

bool overlaps(const QRect &a, const QRect &b)
{
    const QRect both = a & b;
    return both.width() > 2 && both.height() > 2;
}

// A floating widget over a scroll area's content covers nothing for good when the content
// scrolls the covered widget into view clear of it (the page leaves room at its end).
bool scrollsClearOf(const QWidget *covered, const QRect &cover, const QAbstractScrollArea *area,
                    const QWidget *window)
{
    const QWidget *view = area->viewport();
    const QScrollBar *bar = area->verticalScrollBar();
    const QRect now(covered->mapTo(view, QPoint(0, 0)), covered->size());
    if (now.height() >= view->height()) return true; // taller than the view: read by parts
    const int value = bar->value();
    const int top = now.top() + value; // in the content's coordinates
    for (const int v :
         {std::clamp(top, bar->minimum(), bar->maximum()),
          std::clamp(top + now.height() - view->height(), bar->minimum(), bar->maximum())}) {
        const QRect at = now.translated(0, value - v);
        if (at.top() < 0 || at.bottom() >= view->height()) continue;
        const QRect inWindow(view->mapTo(window, at.topLeft()), at.size());
        if (!overlaps(inWindow, cover)) return true;
    }
    return false;
}

// A floating widget over a list or table covers nothing for good when the last row, scrolled
// to the end, stands clear of it.
bool lastRowClearOf(const QAbstractItemView *view, const QRect &cover, const QWidget *window)
{
    const QAbstractItemModel *model = view->model();
    if (!model || model->rowCount(view->rootIndex()) == 0) return true;
    QScrollBar *bar = view->verticalScrollBar();
    const int value = bar->value();
    bar->setValue(bar->maximum());
    QRect row = view->visualRect(
        model->index(model->rowCount(view->rootIndex()) - 1, 0, view->rootIndex()));
    bar->setValue(value);
    row.setLeft(0);
    row.setRight(view->viewport()->width() - 1);
    const QRect inWindow(view->viewport()->mapTo(window, row.topLeft()), row.size());
    return !overlaps(inWindow, cover);
}

} // namespace

QStringList fitProblems(const QWidget *window)
{
    QStringList problems;
    if (!window) return {QStringLiteral("no window")};
    QList<const QWidget *> content;
    const auto children = window->findChildren<QWidget *>();
    for (const QWidget *w : children) {
        if (w->isWindow() || !w->isVisibleTo(window) || w->width() <= 0 || w->height() <= 0)
            continue;
        if (qobject_cast<const QMenu *>(w) || isInternal(w, window)) continue;
        if (outsideParent(w, window)) {
            const QRect r = w->geometry();
            const QWidget *parent = w->parentWidget();
            problems << QStringLiteral("%1 lies outside %2 (%3,%4 %5x%6 in %7x%8)")
                            .arg(describe(w), describe(parent))
                            .arg(r.x())
                            .arg(r.y())
                            .arg(r.width())
                            .arg(r.height())
                            .arg(parent->width())
                            .arg(parent->height());
            continue;
        }
        const QRect seen = seenRect(w, window);
        if (seen.isEmpty()) continue; // scrolled out of view
        if (const auto *label = qobject_cast<const QLabel *>(w); label && labelCut(label))
            problems << describe(w) + QStringLiteral(" is cut without an ellipsis or tooltip");
        if (const auto *button = qobject_cast<const QAbstractButton *>(w);
            button && buttonCut(button))
            problems << describe(w) + QStringLiteral(" is cut without an ellipsis or tooltip");
        if (boxSqueezed(w))
            problems << QStringLiteral("%1 is squeezed to %2 px of the %3 it needs")
                            .arg(describe(w))
                            .arg(w->height())
                            .arg(w->minimumSizeHint().height());
        if (isContent(w)) content << w;
    }
    const auto headers = window->findChildren<QHeaderView *>();
    for (const QHeaderView *header : headers) {
        if (!header->isVisibleTo(window) || header->width() <= 0) continue;
        const QWidget *table = header->parentWidget();
        for (const QString &title : headingsCut(header))
            problems << QStringLiteral("the heading %1 of %2 is cut")
                            .arg(title, describe(table ? table : header));
    }
    for (qsizetype i = 0; i < content.size(); ++i) {
        for (qsizetype j = i + 1; j < content.size(); ++j) {
            const QWidget *a = content.at(i);
            const QWidget *b = content.at(j);
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            if (!overlaps(seenRect(a, window), seenRect(b, window))) continue;
            const bool aOnTop = paintedAbove(a, b);
            const QWidget *upper = aOnTop ? a : b;
            const QWidget *lower = aOnTop ? b : a;
            // A page made inert under a panel over it (the whole region disabled, not one
            // control) is meant to lie there.
            if (upper->isEnabled() && !lower->isEnabled() && lower->parentWidget() &&
                !lower->parentWidget()->isEnabled())
                continue;
            const QRect cover = seenRect(upper, window);
            // A label's empty part may lie under another widget: its text may not.
            if (!overlaps(contentRect(lower, window), cover)) continue;
            // Any scroll area around it (a list inside a scrolled page) may bring it clear.
            const QList<const QAbstractScrollArea *> areas = scrollAreasOf(lower, window);
            if (std::any_of(areas.begin(), areas.end(), [&](const QAbstractScrollArea *area) {
                    return !area->viewport()->isAncestorOf(upper) &&
                           scrollsClearOf(lower, cover, area, window);
                }))
                continue;
            if (const auto *view = qobject_cast<const QAbstractItemView *>(lower)) {
                if (lastRowClearOf(view, cover, window)) continue;
                problems << QStringLiteral("%1 covers the last row of %2")
                                .arg(describe(upper), describe(lower));
                continue;
            }
            problems << QStringLiteral("%1 covers %2").arg(describe(upper), describe(lower));
        }
    }
    if (const auto *dialog = qobject_cast<const TilloraDialogShell *>(window)) {
        const QSize host = dialog->hostSize();
        if (dialog->card()->width() > host.width() || dialog->card()->height() > host.height())
            problems << QStringLiteral("the dialog's card (%1x%2) is larger than its window "
                                       "(%3x%4)")
                            .arg(dialog->card()->width())
                            .arg(dialog->card()->height())
                            .arg(host.width())
                            .arg(host.height());
    }
    problems.removeDuplicates();
    return problems;
}

InAppearance::InAppearance(bool dark)
{
    useAppearance(dark);
}

InAppearance::~InAppearance()
{
    useAppearance(false);
}

const QList<int> &fitWidths()
{
    static const QList<int> widths{420, 800, 1400};
    return widths;
}

void addFitRows(FitRows rows)
{
    if (rows == FitRows::widthsInOne) {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
        return;
    }
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("dark");
    for (const int width : fitWidths())
        for (const bool dark : {false, true})
            QTest::addRow("%d-%s", width, dark ? "dark" : "light") << width << dark;
}

namespace {

// Shows, settles and photographs `window` at one size; its problems as checkFits reports them.
QString problemsAt(QWidget *window, const QString &name, int width, int height, bool dark)
{
    useAppearance(dark);
    auto *dialog = qobject_cast<TilloraDialogShell *>(window);
    QWidget *sized = dialog && dialog->hostWindow() ? dialog->hostWindow() : window;
    const QSize wanted(width, height);
    // A window's minimum can follow its form (a wide form's is wider): one that has not reached
    // the size yet is asked again once it has taken the form of the size it got, as a window
    // dragged narrower by hand would.
    for (int attempt = 0; attempt < 3 && (attempt == 0 || sized->size() != wanted); ++attempt) {
        sized->resize(wanted);
        if (!sized->isVisible()) sized->show();
        if (dialog) dialog->refit();
        // Layouts settle over a few passes (flows, re-arranged grids, deferred refits).
        for (int pass = 0; pass < 4; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QTest::qWait(10);
        }
    }
    // A screen that re-arranges itself on a timer (a deferred redraw, a loaded machine) is
    // given a moment to finish before what does not fit counts.
    QStringList problems = fitProblems(window);
    QElapsedTimer waited;
    waited.start();
    while (!problems.isEmpty() && waited.elapsed() < 1500) {
        QTest::qWait(25);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        problems = fitProblems(window);
    }
    const QString suffix = QStringLiteral("_%1_%2").arg(width).arg(dark ? QStringLiteral("dark")
                                                                        : QStringLiteral("light"));
    saveScreenshot(window, name + suffix);
    if (problems.isEmpty()) return {};
    return QStringLiteral("%1 at %2 px (%3) does not fit:\n  %4")
        .arg(name)
        .arg(width)
        .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
        .arg(problems.join(QStringLiteral("\n  ")));
}

} // namespace

bool checkFits(QWidget *window, const QString &name, int width, int height, bool dark,
               CallSite where)
{
    if (!window) {
        QTest::qFail("no window to check", where.file, where.line);
        return false;
    }
    const QString problems = problemsAt(window, name, width, height, dark);
    if (problems.isEmpty()) return true;
    QTest::qFail(qPrintable(problems), where.file, where.line);
    return false;
}

int scrollRangeLeft(const QWidget *window, const QString &name)
{
    const auto *area = window ? window->findChild<QAbstractScrollArea *>(name) : nullptr;
    if (!area) return -1;
    QElapsedTimer waited;
    waited.start();
    while (area->verticalScrollBar()->maximum() > 0 && waited.elapsed() < 1000) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTest::qWait(20);
    }
    return area->verticalScrollBar()->maximum();
}

bool checkFitsAtEveryWidth(QWidget *window, const QString &name, int height, bool dark,
                           CallSite where)
{
    if (!window) {
        QTest::qFail("no window to check", where.file, where.line);
        return false;
    }
    QStringList failures;
    for (const int width : fitWidths())
        if (const QString problems = problemsAt(window, name, width, height, dark);
            !problems.isEmpty())
            failures << problems;
    if (failures.isEmpty()) return true;
    QTest::qFail(qPrintable(failures.join(QLatin1Char('\n'))), where.file, where.line);
    return false;
}

} // namespace mirvanto::test
