/*
 * Writes one row of kesto_pcp.producao_automatica. GravarEvento first settles the row's number,
 * taken from the given values or drawn through ProximoIdEvento, then builds the insert in the
 * dialect of the connection's engine and binds the values. Both statements run on the caller's
 * connection, and nothing here commits or rolls back.
 */
#include "host/diario_producao.h"

#include "db/connection.h"
#include "db/dialect.h"
#include "db/query.h"

namespace esteira::host {

double ProximoIdEvento(db::Connection& conexao) {
    db::Query proximo(
        QStringLiteral("select %1 valor from dual")
            .arg(db::dialect::nextValue(conexao.engine(),
                                        QStringLiteral("kesto_pcp.sq_producao_automatica"))),
        conexao);
    proximo.open();
    return proximo.field(QStringLiteral("valor")).asFloat();
}

double GravarEvento(db::Connection& conexao, const ValoresEvento& v) {
    // A number above 0 is used again as it is: a retry with 4711 inserts 4711. A number drawn here
    // reaches the caller only through the return value, so it is lost when the insert raises; a
    // caller that wants to retry under one number draws it beforehand with ProximoIdEvento.
    const double id =
        v.id_producao_automatica > 0 ? v.id_producao_automatica : ProximoIdEvento(conexao);
    const db::Engine engine = conexao.engine();
    db::Query q(QStringLiteral(
                    "insert into kesto_pcp.producao_automatica (id_producao_automatica,\n"
                    "    id_linha_producao, id_pre_etiqueta, id_lote_entrada, data_producao,\n"
                    "    data_criacao, usuario_criacao, string_plc, mensagem_erro, id_tabela_pcp,\n"
                    "    origem_automatica)\n"
                    "values (:id_producao_automatica, :id_linha_producao, :id_pre_etiqueta,\n"
                    "    :id_lote_entrada, :data_producao, %1, %2, :string_plc, :mensagem_erro,\n"
                    "    :id_tabela_pcp, :origem_automatica)")
                    .arg(db::dialect::now(engine), db::dialect::currentUser(engine)),
                conexao);
    // The type is named at each bind because an invalid QVariant, which stands for null, carries
    // no type of its own.
    q.bind(QStringLiteral("id_producao_automatica"), id, db::ParamType::Float);
    q.bind(QStringLiteral("id_linha_producao"), v.id_linha_producao, db::ParamType::Float);
    q.bind(QStringLiteral("id_pre_etiqueta"), v.id_pre_etiqueta, db::ParamType::Float);
    q.bind(QStringLiteral("id_lote_entrada"), v.id_lote_entrada, db::ParamType::Float);
    q.bind(QStringLiteral("data_producao"), v.data_producao, db::ParamType::DateTime);
    q.bind(QStringLiteral("string_plc"), v.string_plc, db::ParamType::Text);
    q.bind(QStringLiteral("mensagem_erro"), v.mensagem_erro, db::ParamType::Text);
    q.bind(QStringLiteral("id_tabela_pcp"), v.id_tabela_pcp, db::ParamType::Float);
    q.bind(QStringLiteral("origem_automatica"), v.origem_automatica, db::ParamType::Integer);
    q.execSql();
    return id;
}

}  // namespace esteira::host
