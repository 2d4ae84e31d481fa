#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "db/result_set.h"

namespace esteira::labels {

// One label of a template layout: the template with the markers of one data row replaced.
// For every column, in column order: when the text holds "<<NAME>>" (NAME spelled as the
// database reports it, case-sensitive search), every occurrence of that marker in any case
// becomes the column's value as text; then the same for "<<UNICODE NAME>>", whose value is
// decoded from hexadecimal UTF-16LE. Replacements work on the current text. Values are outside
// text: each is made safe for its place (TextoSeguroZpl), so it never becomes printer commands.
// A template that does not select UTF-8 is logged once.
QString preencherModelo(const QString& modelo, const QList<db::Column>& colunas,
                        const QList<QVariant>& linha);

}  // namespace esteira::labels
