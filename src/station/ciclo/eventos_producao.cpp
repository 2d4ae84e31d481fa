#include "station/ciclo/eventos_producao.h"

#include "db/connection.h"
#include "db/query.h"
#include "host/catalogo_erros.h"
#include "regional/texto_numerico.h"
#include "station/ciclo/consultas_ciclo.h"

namespace esteira::station {

namespace {

// A pre-label that was not read (empty, zeros, not a number) is written as null.
QVariant preEtiqueta(const QString& numeroCaixa) {
    const double id = regional::TextoParaNumero(numeroCaixa, 0);
    return id > 0 ? QVariant(id) : QVariant();
}

QVariant seNaoVazio(const QString& texto) {
    return texto.isEmpty() ? QVariant() : QVariant(regional::TextoParaNumero(texto, 0));
}

QVariant lote(double id) {
    return id > 0 ? QVariant(id) : QVariant();
}

// The pre-label's line; a box whose pre-label names none was seen on the station's line.
qint64 linhaDoEvento(const DadosEvento& d) {
    return d.vLinhaProducao != 0 ? d.vLinhaProducao : d.vLinhaEstacao;
}

}  // namespace

ValoresEvento EventoProducao(const DadosEvento& d) {
    return {double(d.vLinhaProducao),
            preEtiqueta(d.FNumeroCaixa),
            d.vIdLoteEntrada,
            d.data_producao,
            d.FRetorno,
            kGeradoLoteEntrada,
            seNaoVazio(d.numero_op)};
}

ValoresEvento EventoErro(const DadosEvento& d) {
    const bool desconhecida = d.vERRO == host::MensagemErro(host::CodigoErro::Erro0004);
    const qint64 linha = linhaDoEvento(d);
    return {linha == 0 ? QVariant() : QVariant(double(linha)),
            desconhecida ? QVariant() : preEtiqueta(d.FNumeroCaixa),
            lote(d.vIdLoteEntrada),
            d.data_producao,
            d.FRetorno,
            d.vERRO,
            seNaoVazio(d.numero_op)};
}

ValoresEvento EventoFalha(const DadosEvento& d) {
    return {double(linhaDoEvento(d)),
            preEtiqueta(d.FNumeroCaixa),
            lote(d.vIdLoteEntrada),
            d.data_producao,
            d.FRetorno,
            d.vERRO,
            seNaoVazio(d.numero_op)};
}

ValoresEvento EventoFalhaEtiqueta(const DadosEvento& d) {
    // The label failure keeps the same columns as the failure.
    return EventoFalha(d);
}

bool EventoGravado(db::Connection& conexao, double idProducaoAutomatica) {
    db::Query q(consultas::EventoExiste(), conexao);
    q.bind(QStringLiteral("id_producao_automatica"), idProducaoAutomatica, db::ParamType::Float);
    q.open();
    return !q.isEmpty();
}

}  // namespace esteira::station
