#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace esteira::db {
class Query;
}

namespace esteira::labels {

// Data type codes of label parameters.
enum TipoDadoEtiqueta : quint8 {
    tdTexto = 1,
    tdInteiro = 3,
    tdFlutuante = 6,
    tdData = 9,
    tdDataHora = 11,
};

// One named value offered to a layout's data query.
struct TParametrosEtiqueta {
    QString nome;  // as written in the layout SQL, without the colon
    QVariant valor;
    quint8 tipoDados = tdTexto;
};

// The parameters of a layout's data query, in order; owns its records.
class TParametrosEtiquetaList {
public:
    int Add(std::unique_ptr<TParametrosEtiqueta> parametro);
    int Add(const QString& nome, const QVariant& valor, quint8 tipoDados);
    TParametrosEtiqueta* Get(int indice) const;
    int Count() const { return int(itens_.size()); }
    // The first record whose name equals the given one, both upper-cased; null when none.
    TParametrosEtiqueta* GetParam(const QString& nome) const;

    // Binds every parameter the statement declares with its record's value and declared type.
    // Raises ErroEtiqueta naming the parameter when the list has no record of that name or its
    // value does not fit its type, so the statement never runs with a parameter left unbound.
    void Vincular(db::Query& dados, double idLayout) const;

    // Prints every row of the template layout's data query to the port (text output, UTF-8):
    // sqlFixa, when not empty, replaces the layout's data query; resolucao, when not empty,
    // replaces the workstation's resolution code. Returns true when every row was sent (also
    // when there were none); raises ErroEtiqueta (or the database's error) otherwise. Each label
    // sent stamps the layout's use unless marcarUso is false (the caller stamped it).
    bool ImprimirEtiqueta(const QString& porta, const QString& sqlFixa, const QString& resolucao,
                          double idLayout, bool marcarUso = true) const;

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> itens_;
};

// A layout id as the operator reads it in messages.
QString textoIdLayout(double idLayout);

}  // namespace esteira::labels
