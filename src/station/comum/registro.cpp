/*
 * Copies one result row, columns and values together, so that its fields can be looked up by name
 * after the query has moved on or been reopened. A missing row gives an empty Registro instead of
 * an error; the error comes only when campo is asked for a field.
 */
#include "station/comum/registro.h"

#include "db/database_error.h"
#include "db/query.h"

namespace esteira::station {

Registro Registro::daLinhaAtual(const db::Query& consulta) {
    if (consulta.eof()) return {};
    return daLinha(consulta.result(), consulta.recNo());
}

Registro Registro::daLinha(const db::ResultSet& resultado, qsizetype linha) {
    Registro r;
    if (linha < 0 || linha >= qsizetype(resultado.rows.size())) return r;
    r.colunas_ = resultado.columns;
    r.valores_ = resultado.rows[size_t(linha)];
    return r;
}

bool Registro::contem(const QString& nome) const {
    for (const db::Column& c : colunas_) {
        if (c.name.compare(nome, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

db::Field Registro::campo(const QString& nome) const {
    for (qsizetype i = 0; i < colunas_.size(); ++i) {
        if (colunas_[i].name.compare(nome, Qt::CaseInsensitive) == 0) {
            // QList::value gives an invalid QVariant for an index out of range, so a row shorter
            // than its columns does not read past the end.
            return db::Field(valores_.value(i), colunas_[i].kind);
        }
    }
    throw db::DatabaseError(vazio() ? QStringLiteral("Nenhum registro selecionado ('%1')").arg(nome)
                                    : QStringLiteral("Campo '%1' não encontrado").arg(nome));
}

QVariant ValorCampo(const db::Field& campo) {
    return campo.isNull() ? QVariant() : campo.value();
}

}  // namespace esteira::station
