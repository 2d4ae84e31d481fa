/*
 * Holds prepared lookups of pre-labels and lines whose SQL is set once and whose parameters change
 * with each call. A lookup closes its query, binds the id, opens it and copies the fields it needs
 * into a plain struct, so the result doesn't depend on the query staying open. No row gives an
 * empty optional, while a database error passes through to the caller, which tells a lost
 * connection from other failures. The queries are shared state, so lookups must not overlap.
 */
#pragma once

#include <QString>
#include <optional>

#include "db/query.h"
#include "protocolos/consulta_caixas.h"
#include "station/comum/consultas_estacao.h"

// Shared by the files of the reading thread and its readers only.
namespace esteira::station {

// The reading thread's own statements (created on the UI thread, run on the reading thread) and
// its answers to the box readers' lookups.
class ConsultasLeitura : public devices::protocolos::ConsultaCaixas {
public:
    // Only the active-line statement depends on the database engine. Nothing is opened here.
    explicit ConsultasLeitura(db::Engine engine) {
        Q_PreEtiqueta.setSql(consultas::PreEtiquetaPorId());
        Q_PreEtiquetaAlfa.setSql(consultas::PreEtiquetaPorIdAlfa());
        Q_LinhaProducaoAtiva.setSql(consultas::LinhaAutomatica(engine));
        Q_LinhaProducao.setSql(consultas::LinhaProducao());
        Q_Balanca.setSql(consultas::Balanca());
        Q_ListaBalanca.setSql(consultas::ListaBalanca());
    }

    std::optional<devices::protocolos::PreEtiqueta> preEtiquetaPorIdAlfa(
        const QString& idAlfa) override {
        Q_PreEtiquetaAlfa.close();
        // An empty id is bound as the text "0", so the parameter is never an empty string.
        Q_PreEtiquetaAlfa.bind(QStringLiteral("vIdAlfanumerico"),
                               idAlfa.isEmpty() ? QStringLiteral("0") : idAlfa,
                               db::ParamType::Text);
        Q_PreEtiquetaAlfa.open();
        return preEtiqueta(Q_PreEtiquetaAlfa);
    }
    std::optional<devices::protocolos::PreEtiqueta> preEtiquetaPorId(qint64 id) override {
        Q_PreEtiqueta.close();
        // The id travels as a double, which is exact for whole numbers up to 2^53.
        Q_PreEtiqueta.bind(QStringLiteral("id_pre_etiqueta"), double(id), db::ParamType::Float);
        Q_PreEtiqueta.open();
        return preEtiqueta(Q_PreEtiqueta);
    }
    std::optional<devices::protocolos::LinhaAutomatica> linhaAutomatica(qint64 idLinha) override {
        Q_LinhaProducaoAtiva.close();
        Q_LinhaProducaoAtiva.bind(QStringLiteral("id_linha_producao"), double(idLinha),
                                  db::ParamType::Float);
        Q_LinhaProducaoAtiva.open();
        if (Q_LinhaProducaoAtiva.isEmpty()) return std::nullopt;
        devices::protocolos::LinhaAutomatica l;
        const db::Field imprime =
            Q_LinhaProducaoAtiva.field(QStringLiteral("IMPRIME_ETIQUETA_ERRO"));
        const db::Field timeout = Q_LinhaProducaoAtiva.field(QStringLiteral("timeout_pesagem"));
        l.imprimeEtiquetaErro = imprime.isNull() ? 0 : int(imprime.asInteger());
        // A null timeout becomes 0, which leaves pesar a weighing window of 0 ms.
        l.timeoutPesagem = timeout.isNull() ? 0 : int(timeout.asInteger());
        return l;
    }

    db::Query Q_PreEtiqueta, Q_PreEtiquetaAlfa, Q_LinhaProducaoAtiva, Q_LinhaProducao, Q_Balanca,
        Q_ListaBalanca;

private:
    static std::optional<devices::protocolos::PreEtiqueta> preEtiqueta(const db::Query& q) {
        if (q.isEmpty()) return std::nullopt;
        devices::protocolos::PreEtiqueta p;
        p.idPreEtiqueta = q.field(QStringLiteral("id_pre_etiqueta")).asInteger();
        const db::Field linha = q.field(QStringLiteral("id_linha_producao"));
        p.idLinhaProducao = linha.isNull() ? 0 : linha.asInteger();
        return p;
    }
};

}  // namespace esteira::station
