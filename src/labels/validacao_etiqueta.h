#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

#include "labels/etiqueta.h"

namespace esteira::db {
class Connection;
}

namespace esteira::labels {

// Traceability balance of one received traced item.
struct TRastreioOrigem {
    double idOrdemRecebimento = 0;
    QDateTime dataRecebimento;
    double idRastreioOrigem = 0;
    double pesoRecepcionado = 0;
    double pesoProduzido = 0;
    double saldoProduzir = 0;
    QString unidadeMedida;
};

// Reads the balance of a traced item; an item without lots still has its product's unit and a
// zero balance. Numbers 0, no date and no unit when the item is unknown or ignored.
TRastreioOrigem ConsultarSaldoRastreio(db::Connection& conexao, const QVariant& idRastreio);

// Why a label may not be recorded or printed, as the operator is told.
struct FalhaValidacao {
    QString texto;
    int tamanhoFonte = 0;
};

struct ResultadoValidacao {
    std::optional<FalhaValidacao> falha;  // the first check that failed; none when valid
    // The generic order's item is to be completed: done with the label's lot, in its unit of work.
    bool encerrarItemGenerico = false;
};

// Checks a label request against its order, product, weights, dates and traceability, in the
// order the plant expects; the first failing check decides. hoje is the server's date and time.
ResultadoValidacao ValidarEtiqueta(db::Connection& conexao, const TEtiqueta& etiqueta,
                                   const QDateTime& hoje);

}  // namespace esteira::labels
