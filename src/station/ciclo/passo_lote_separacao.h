#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include "db/connection.h"
#include "db/query.h"
#include "db/types.h"

namespace esteira::station {

// What the cycle knows of an accepted reading when the separation-lot step runs.
struct LeituraLote {
    qint64 idPreEtiqueta = 0;
    double sequencialProduto = 0;  // product of the product details
    QString codigoProduto;         // FCodigoProduto
    double idTabelaPcp = 0;        // production order (numero_op)
    double idItemTabelaPcp = 0;
    double codigoEmpresa = 0;  // company of the pre-label's line
    qint64 idLinhaProducao = 0;
    QDate dataProducao;      // production date of the reading (lot date)
    QDateTime agora;         // server clock, read once for the reading
    double pesoLiquido = 0;  // Peso_Gravar after tare / standard weight
    double tara = 0;         // p_tara
    QString pecas;           // FPecas
};

// Files the box of an accepted reading into its separation lot and decides whether it is a
// laboratory sample. One object per reading thread: its statements are prepared once and
// reopened for each reading. Runs on the reading thread, inside the recording transaction.
class PassoLoteSeparacao {
public:
    // `conexao` is the session the caller's transaction runs on (the shared one unless told).
    explicit PassoLoteSeparacao(db::Engine engine, db::Connection& conexao = db::Data_Base());

    // Runs inside the caller's open db::Transaction on the shared connection. Does nothing and
    // returns "" when the order's destination does not use separation lots. Returns "" when the
    // box was filed and is not a sample; otherwise the catalogue text (ERROR_0018, ERROR_0020
    // after the pre-label was filed: the caller commits these writes and records no entry lot;
    // ERROR_0021 / ERROR_0022 before any write). An uncollected sample that comes back gets
    // ERROR_0018 before any write. On PostgreSQL the step locks the production date until the
    // caller's transaction ends, so the caller keeps label printing out of that transaction.
    QString executar(const LeituraLote& leitura);

private:
    struct ValoresPreEtiqueta;

    // The pre-label Q_PreEtiquetaEmLote found is a sample coming back.
    QString refazerAmostra(const LeituraLote& leitura);
    void gravarPreEtiqueta(const LeituraLote& leitura, const ValoresPreEtiqueta& valores);

    db::Engine engine_;
    db::Query Q_DestinoOP, Q_PreEtiquetaEmLote, Q_LoteSeparacao, Q_ResumoLote, Q_BuscaOPAtiva,
        Q_InsereLoteSeparacao, Q_AlteraPreEtiqueta, Q_FechaLote, Q_AtualizaLote, Q_AcertaPesoLote,
        Q_UltimaSequenciaLote, Q_ProximoIdLote, Q_Usuario, Q_TravaData;
};

}  // namespace esteira::station
