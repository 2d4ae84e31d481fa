#pragma once

#include <QString>
#include <QVariant>
#include <functional>

namespace esteira::db {
class Connection;
}

namespace esteira::station {

// What the recording of one accepted box writes: the reading, its line and the values the
// checks and the product and order lookup left.
struct DadosGravacao {
    bool concluiItemOrdem = true;  // RegrasLinha
    qint64 vLinhaProducao = 0;
    QString FNumeroCaixa, FCodigoProduto, FSequencialProduto, FPecas, FRetorno, numero_op;
    double Peso_Gravar = 0, p_tara = 0, vPesoPadraoReal = 0, vIdProcesso = 0;
    double codigo_almoxarifado = 0, tara_embalagem = 0, peso_embalagem_externa = 0;
    QVariant data_producao, data_Validade, data_abate, data_impressa;
    QString sexo, Origem, estacao;
    QString tipo_movimento;  // the company parameter producao, as text ("" when unset)
    QVariant codigo_sif;     // the company's sif
    double idioma = 0, idioma_padrao = 0;
    bool reprocessa = false, reimpressao = false;
    // From the product details.
    QVariant id_tabela_pcp, id_item_tabela_pcp, id_parametro_lote, id_ordem_venda,
        sequencial_produto;
    QString tipo_unidade_medida;  // 'U' when the item has none
};

// What became of the box.
struct ResultadoGravacao {
    QString vERRO;              // empty: recorded
    double vIdLoteEntrada = 0;  // the entry lot written; 0 when none
    QString numeroCaixa;
    QString v_especieMovimento;
};

// The recording of an accepted box, exactly once: one transaction on `conexao` holds the
// pre-label's row lock, the used-box check again, the separation-lot step, the entry lot, the
// order item's closure and the production event, and commits before the label is asked for.
// The database refuses a second production event for one pre-label, so two stations reading
// the same box record it once; the other gets ERROR_0005.
class GravacaoProducao {
public:
    explicit GravacaoProducao(db::Connection& conexao);

    // The separation-lot step, run inside the transaction right before the entry lot; returns
    // a catalogue text or "" when the box may be recorded.
    using PassoLote = std::function<QString()>;

    // Records the box. A failure that is not the box's (a statement, a conversion) rolls back
    // everything and raises; nothing of the box stays behind. A COMMIT whose answer was lost
    // with the session is looked up once the database answers (up to 30 s): the unit's own
    // production event found means the box is recorded.
    // ultimoPasso runs inside the unit just before its COMMIT (the label layout's use), so that
    // the box costs one commit.
    ResultadoGravacao Gravar(const DadosGravacao& d, const PassoLote& passoLote = {},
                             const std::function<void()>& ultimoPasso = {});

    // The box number of the line's company: the next value of KESTO_PCP.SQ_NUMERO_CAIXA in the
    // company's mask ("00000000" when none) and, when the company asks for it, the line's
    // factory code in "000"; "" when the sequence does not exist or the factory code is not a
    // number (the box is recorded without a number). A database error raises: inside the
    // recording it fails the whole unit.
    QString GerarNumeroCaixaLinha(qint64 vLinhaProducao);

    // Concludes the order item once its planned quantity is produced (boxes for 'U', else kg).
    void VerificaQuantidadeProduzida(const DadosGravacao& d);

    // True when the pre-label already has a production event with an entry lot.
    bool CaixaUtilizada(const QString& FNumeroCaixa);

private:
    // After a COMMIT cut off on its way: whether the unit of entry lot `idLote` was kept.
    bool gravadaSemResposta(double idLote);
    bool sequenciaExiste(const QString& sequencia);
    double proximoValor(const QString& sequencia);
    QString especieMovimento(const QString& tipoMovimento);
    double inserirLoteEntrada(const DadosGravacao& d, ResultadoGravacao& r);

    db::Connection& conexao_;
};

}  // namespace esteira::station
