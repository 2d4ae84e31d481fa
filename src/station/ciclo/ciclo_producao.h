#pragma once

#include <QString>
#include <QVariant>
#include <memory>

#include "db/query.h"
#include "station/ciclo/caixa_lida.h"
#include "station/ciclo/gravacao_producao.h"
#include "station/ciclo/passo_lote_separacao.h"
#include "station/ciclo/processador_leitura.h"
#include "station/ciclo/produto_ordem.h"
#include "station/comum/registro.h"

namespace esteira::db {
class Connection;
}
namespace esteira::host {
struct ValoresEvento;
}

namespace esteira::station {

struct ContextoEtiqueta;
struct DadosEvento;
using host::ValoresEvento;

// The production cycle of one reading thread: each box reading is checked (product code,
// pre-label, used box, line, sample, weight, pieces, order, limits, piece balance), recorded
// exactly once with its box label, or rejected with an error event, an error label when the line
// prints them, and the catalogue text for the controller. One object per reading thread, used on
// that thread only.
class CicloProducao : public ProcessadorLeitura {
public:
    explicit CicloProducao(std::shared_ptr<EstadoEstacao> estado);
    CicloProducao(std::shared_ptr<EstadoEstacao> estado, db::Connection& conexao);
    // The cycle of a new reading thread on the station's connection (a FabricaProcessador).
    static std::unique_ptr<ProcessadorLeitura> criar(std::shared_ptr<EstadoEstacao> estado);

    // One reading. A check that fails is the box's: error event and a rejection. A database
    // that cannot be reached rejects the box too (nothing of it is recorded) and keeps its event
    // until the database is back; the events so kept are written before the next reading's own.
    // Any other failure that is not the box's (a statement, a conversion, a database file that
    // cannot be written) writes the failure event and raises: the thread then stops and the
    // station decides whether a new one starts.
    RespostaLeitura processar(const LeituraLinha& leitura) override;
    void definirUtilizaRendimento(const QVariant& valor) override { utiliza_rendimento = valor; }
    void definirIdioma(int valor) override { idioma = valor; }

    // Values of the last reading, for the station's log and the tests.
    const QString& erro() const { return caixa_.vERRO; }
    double loteEntrada() const { return caixa_.vIdLoteEntrada; }
    const QString& numeroCaixa() const { return caixa_.numeroCaixa; }

private:
    void LimparDadosLeitura(const LeituraLinha& leitura);
    void verificar();
    void verificarPreEtiqueta();
    void definirContextoLinha();
    void verificarLimites();
    void verificarSaldoPecas();
    void gravar();
    RespostaLeitura caminhoErro();
    // The rejected reading's error event, numbered into the box's idEventoErro; the event's id.
    double gravarEventoErro();
    RespostaLeitura rejeitarSemBanco(const QString& motivo);
    // Keeps an event for the database's return (a log line when the queue is full).
    void guardarPendente(const ValoresEvento& evento);
    void gravarPendentes();
    void registrarFalha();
    void definirErro(int codigo);
    DadosEvento dadosEvento() const;
    DadosGravacao dadosGravacao() const;
    ContextoEtiqueta contextoEtiqueta() const;
    Registro processoAtual() const;

    std::shared_ptr<EstadoEstacao> estado_;
    db::Connection& conexao_;
    ProdutoOrdem buscaOrdem_;
    OrdemProduto ordem_;  // the reading's order; number and date cleared for each reading
    GravacaoProducao gravacao_;
    PassoLoteSeparacao loteSeparacao_;
    db::Query Q_Aux, Q_PreEtiqueta, Q_LinhaProducao, Q_ValidarEtiqueta, Q_Agora;
    QString estacao_;

    // The reading's box, fresh for each reading; the order value is kept between readings.
    CaixaLida caixa_;
    QVariant utiliza_rendimento;  // set by the window's start step
    int idioma = 0;
};

}  // namespace esteira::station
