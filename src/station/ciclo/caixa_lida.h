#pragma once

#include <QDateTime>
#include <QString>

#include "station/ciclo/processador_leitura.h"
#include "station/comum/registro.h"

namespace esteira::station {

// What one reading and its checks establish about the box and its line. The production cycle
// starts each reading from a fresh one (CaixaDaLeitura), so nothing of the previous box is
// carried over; the order it was checked against is the cycle's OrdemProduto.
struct CaixaLida {
    RegrasLinha regras;  // of the line whose controller reported the box
    QString FRetorno;    // the reading record
    QString vERRO;       // catalogue text of the first failed check; empty while the box passes
    QDateTime agora;     // the one server clock read of the reading

    QString FCodigoProduto;      // product code; empty until read
    QString FNumeroCaixa;        // pre-label identifier, 10 digits; empty until read
    QString FPecas;              // pieces, 2 digits
    double Peso_Gravar = 0;      // net (or nominal) weight in kg
    double vPesoPadraoReal = 0;  // the weighed net weight of a standard-weight box

    // The pre-label's line and its context.
    qint64 vLinhaProducao = 0;  // 0 when unknown
    double codigo_empresa = 0;
    Registro linha;  // the line check row; empty when the line is unknown or refused
    QString Operacao, v_origem, Origem;
    double codigo_almoxarifado = 0;

    // Recording.
    double vIdLoteEntrada = 0;  // the entry lot written; 0 when none
    double idEventoErro = 0;    // the error event's number once drawn
    QString numeroCaixa, v_especieMovimento;
};

// The box as the line reader hands it over, before any check of the cycle.
inline CaixaLida CaixaDaLeitura(const LeituraLinha& leitura) {
    CaixaLida caixa;
    caixa.regras = leitura.regras;
    caixa.FRetorno = leitura.FRetorno;
    caixa.vERRO = leitura.vERRO;
    // The line is the one this reading's pre-label names, never the previous box's.
    caixa.vLinhaProducao = leitura.vLinhaProducao;
    return caixa;
}

}  // namespace esteira::station
