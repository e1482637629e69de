#pragma once

#include "features/admin/suppliers/supplier.h"

#include <QColor>
#include <QString>

#include <optional>

namespace mirvanto {

// How the supplier screens write a supplier's fields.
namespace supplier_display {

// The text trimmed; `fallback` when it is missing or blank.
QString text(const std::optional<QString> &value, const QString &fallback = QStringLiteral("-"));
// The trimmed "code"; else "SUP-" and the id (or `fallbackNumber` when the id is below 1),
// padded with "0" to at least three digits: SUP-007, SUP-1234.
QString code(const Supplier &supplier, qint64 fallbackNumber);
// The first character of the first word and, with two or more words, of the last, upper-cased
// (whole grapheme clusters); "?" for a name without words.
QString initials(const QString &companyName);
// The name with its white space runs made single blanks, cut to 24 grapheme clusters (no
// ellipsis).
QString mobileName(const QString &companyName);
// The trimmed "address"; else "area" and "country" (the non-blank ones) joined by ", "; else "-".
QString address(const Supplier &supplier);
// A phone written in the local way of the 252 country code (see the tests for the forms);
// `fallback` when it holds no digits.
QString phone(const std::optional<QString> &value, const QString &fallback = QStringLiteral("-"));
// The avatar colour of an initials text: the sum of its UTF-16 code units modulo 6.
QColor avatarColor(const QString &initials);

} // namespace supplier_display

} // namespace mirvanto
