#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// The error catalogue the automated line and the station share: one "ERROR_nnnn: text" message
// per code, and the rows of the error table report ("Tabela de Erros do PLC / ERP").
namespace esteira::host {

enum class CodigoErro : int {
    Erro0001 = 1,
    Erro0002 = 2,
    Erro0003 = 3,
    Erro0004 = 4,
    Erro0005 = 5,
    Erro0006 = 6,
    Erro0007 = 7,
    Erro0008 = 8,
    Erro0009 = 9,
    Erro0010 = 10,
    Erro0011 = 11,
    Erro0012 = 12,
    Erro0013 = 13,
    Erro0014 = 14,
    Erro0015 = 15,
    Erro0016 = 16,
    Erro0017 = 17,
    Erro0018 = 18,
    Erro0019 = 19,
    Erro0020 = 20,
    Erro0021 = 21,
    Erro0022 = 22,
    Erro0023 = 23,
    Erro9992 = 9992,
    Erro9993 = 9993,
    Erro9994 = 9994,
    Erro9995 = 9995,
    Erro9996 = 9996,
    Erro9997 = 9997,
    Erro9998 = 9998,
    Erro9999 = 9999,
};

// The message the station raises for `codigo`, exactly as stored and sent; empty for a code
// outside the catalogue. ERROR_0022 gives its constant (the raised text is MensagemErro0022).
QString MensagemErro(int codigo);
QString MensagemErro(CodigoErro codigo);

// ERROR_0019 as raised: the constant, ": " and the text that was read.
QString MensagemErro0019(const QString& textoLido);

// A reading rejected because the database cannot be reached: ERROR_9999 and
// " - Banco de dados inacessível".
QString MensagemErroBancoInacessivel();

// ERROR_0022 as raised: the production order still open and the kilograms it lacks, written
// "#,##0.00" in the workstation's regional format.
QString MensagemErro0022(const QVariant& idTabelaPcp, double restanteKg);

// One row of the error table report. A null text is a blank cell.
struct LinhaTabelaErros {
    QString CODIGO;  // "ERROR_" and the code
    QString DESCRICAO;
    QString LABEL1;
    QString LABEL2;
};

// The report's rows in catalogue order: every code but ERROR_0023.
const QList<LinhaTabelaErros>& LinhasTabelaErros();

}  // namespace esteira::host
