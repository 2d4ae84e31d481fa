#pragma once

#include <QDateTime>
#include <QVariant>
#include <initializer_list>
#include <utility>

#include "db/result_set.h"
#include "station/comum/registro.h"

namespace esteira::station::teste {

using Campos = std::initializer_list<std::pair<const char*, QVariant>>;

// One result row with these columns, as a statement would give it: a text, number or date value
// gives its column that kind.
inline Registro RegistroDe(Campos campos) {
    db::ResultSet resultado;
    QList<QVariant> valores;
    for (const auto& [nome, valor] : campos) {
        db::FieldKind tipo = db::FieldKind::Other;
        if (valor.typeId() == QMetaType::QString) tipo = db::FieldKind::Text;
        if (valor.typeId() == QMetaType::Double) tipo = db::FieldKind::Number;
        if (valor.typeId() == QMetaType::QDateTime) tipo = db::FieldKind::DateTime;
        resultado.columns.append({QString::fromLatin1(nome), tipo});
        valores.append(valor);
    }
    resultado.rows.push_back(valores);
    return Registro::daLinha(resultado, 0);
}

}  // namespace esteira::station::teste
